#!/bin/sh
# Sets up, builds all three deliverables and runs every test: the release
# tree (all deliverables), then engine64 and its tests again under
# AddressSanitizer with UndefinedBehaviorSanitizer, then a short run of each
# fuzz target.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --test
scripts/build.sh
(cd build && ctest --output-on-failure)
scripts/build-sanitized.sh address
(cd build-asan && ctest --output-on-failure)
scripts/fuzz.sh --smoke
