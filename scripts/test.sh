#!/bin/sh
# Sets up, builds all three deliverables and runs every test: the release
# tree (all deliverables), then engine64 and its tests again under
# AddressSanitizer with UndefinedBehaviorSanitizer, then the tests that run
# several cores and device threads at once under ThreadSanitizer, and last a
# short run of each fuzz target.
#   scripts/test.sh           all of it (what CI runs)
#   scripts/test.sh --quick   the release tree and its tests only
# Tests run side by side, one per processor (the system tests one at a
# time among themselves); each tree's ten slowest are listed after it.
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
  --quick) quick=yes ;;
  "") quick=no ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

# Runs the tests of a tree and lists its slowest ten.
run_tests() {
  status=0
  (cd "$1" && ctest -j"$(nproc)" --output-on-failure --output-log ctest.log) || status=$?
  echo "Slowest tests in $1:"
  grep -E 'Test +#[0-9]+: .* sec$' "$1/ctest.log" | awk '{ print $(NF-1) " s  " $4 }' | sort -rn | head -10
  return $status
}

scripts/setup.sh --test
scripts/build.sh
run_tests build
[ "$quick" = yes ] && exit 0
scripts/build-sanitized.sh address
run_tests build-asan
scripts/build-sanitized.sh thread
threaded_system_tests='Stress*:*Disks*:*InputTest*:*VideoTest*:*CoreThreads*:*Faults*'
(cd build-tsan && ./unit_tests64 && ./system_tests --gtest_filter="$threaded_system_tests")
scripts/fuzz.sh --smoke
