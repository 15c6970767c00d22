#!/bin/sh
# Builds engine64 and its tests with sanitizers in a tree of their own:
#   scripts/build-sanitized.sh address   build-asan/ (AddressSanitizer + UndefinedBehaviorSanitizer)
#   scripts/build-sanitized.sh thread    build-tsan/ (ThreadSanitizer)
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
  address) tree=build-asan ;;
  thread) tree=build-tsan ;;
  *) echo "usage: $0 address|thread" >&2; exit 2 ;;
esac
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE="$1" >/dev/null
cmake --build "$tree" -j"$(nproc)"
