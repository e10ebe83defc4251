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

# Every process that the tests start inherits this mark, so that whatever is still
# running after them can be found and named.
mark="$$-$(date +%s%N)"
export VOMELTA_TEST_RUN=$mark
leftovers() { env -u VOMELTA_TEST_RUN scripts/leftovers.sh "$mark"; }
failed="$build/Testing/Temporary/LastTestsFailed.log"
jobs=$(nproc)

# Unit tests have no excuse to fail now and then: one failure fails the run.
rm -f "$failed"
if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE e2e; then
    echo "A unit test failed; unit tests are not run again."
    leftovers || true
    exit 1
fi

# The end-to-end tests (label e2e) drive real window managers, compositors and tray
# hosts; the resource file caps how many of these desktop sessions run at once. A test
# that fails is run once more, alone, and named below when it passes then: a test that
# needs a second try is an intermittent fault to look into, not a pass to forget.
first="$build/e2e-failed-first-try.log"
second="$build/e2e-failed-second-try.log"
rm -f "$failed" "$first" "$second"
status=0
if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" -L e2e \
        --resource-spec-file "$(realpath "$build")/tests/e2e/sessions.json"; then
    if [ ! -s "$failed" ]; then
        echo "ctest failed without naming a failed test."
        status=1
    else
        cp "$failed" "$first"
        echo "Running the failed end-to-end tests once more, one at a time:"
        if ! ctest --test-dir "$build" --output-on-failure --rerun-failed; then
            cp "$failed" "$second"
            status=1
        fi
    fi
fi

leftovers || status=1

names() { [ -s "$1" ] && cut -d: -f2- "$1" | sed 's/^/  /'; }
echo "End-to-end tests that passed only on their second try:"
retried=$(names "$first" | grep -vxF -f <(names "$second" || true) || true)
echo "${retried:-  none}"
if [ -s "$second" ]; then
    echo "End-to-end tests that failed twice:"
    names "$second"
fi
exit $status
