#!/bin/sh
# Builds the libFuzzer targets of tests/fuzz in build-fuzz/ (clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs them:
#   scripts/fuzz.sh --smoke       each target for a few seconds from its seeds (the test command)
#   scripts/fuzz.sh [SECONDS]     each target for SECONDS (default 600), growing
#                                 build-fuzz/corpus/<target> from the seeds
# Seeds are tests/fuzz/corpus/<target>/; a failing input is kept as
# build-fuzz/artifacts/<target>-crash-*, to be replayed with
# build-fuzz/tests/fuzz/fuzz_<target> FILE.
set -eu
cd "$(dirname "$0")/.."
seconds=600
work=build-fuzz/corpus
case "${1:-}" in
  --smoke) seconds=5; work=$(mktemp -d); trap 'rm -rf "$work"' EXIT ;;
  "") ;;
  *) seconds=$1 ;;
esac
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets
mkdir -p build-fuzz/artifacts
log=$(mktemp)
status=0
for target in executor storage input assembler debug_commands c_parser; do
  mkdir -p "$work/$target"
  if build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="build-fuzz/artifacts/$target-" "$work/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "fuzz_$target: $(grep -E '^Done' "$log")"
  else
    tail -n 60 "$log"
    echo "fuzz_$target: FAILED"
    status=1
  fi
done
rm -f "$log"
exit $status
