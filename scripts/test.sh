#!/bin/sh
# Sets up, builds all three deliverables and runs every test.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --test
scripts/build.sh
cd build
ctest --output-on-failure
