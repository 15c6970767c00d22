#!/bin/sh
# Sets up, builds all three deliverables and runs every test: the release
# tree (all deliverables), then engine64 and its tests again under
# AddressSanitizer with UndefinedBehaviorSanitizer, then the tests that run
# several cores and device threads at once under ThreadSanitizer, and last a
# short run of each fuzz target.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --test
scripts/build.sh
(cd build && ctest --output-on-failure)
scripts/build-sanitized.sh address
(cd build-asan && ctest --output-on-failure)
scripts/build-sanitized.sh thread
threaded_system_tests='Stress*:*Disks*:*InputTest*:*VideoTest*:*CoreThreads*:*Faults*'
(cd build-tsan && ./unit_tests64 && ./system_tests --gtest_filter="$threaded_system_tests")
scripts/fuzz.sh --smoke
