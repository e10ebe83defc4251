#!/usr/bin/env bash
# Sets up, configures, builds and runs every test. Pass a build folder and extra
# CMake options to make another configuration (the sanitizer run uses this).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true

scripts/setup.sh --test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOMELTA_BUILD_TESTS=ON -DVOMELTA_BUILD_BENCH=ON "$@"
cmake --build "$build"
# The end-to-end tests drive real window managers, compositors and tray hosts, whose
# timing a loaded machine can upset; a test that fails is run once more, alone, and
# only a second failure fails the run. Both results are in the output.
if ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)"; then
    echo "Running the failed tests once more, one at a time:"
    ctest --test-dir "$build" --output-on-failure --rerun-failed
fi
