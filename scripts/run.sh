#!/usr/bin/env bash
# Sets up, builds and starts Vomelta.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOMELTA_BUILD_TESTS=OFF -DVOMELTA_BUILD_BENCH=OFF
cmake --build build --target vomelta
exec build/app/vomelta "$@"
