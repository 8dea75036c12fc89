#!/usr/bin/env bash
# Sets up, builds with warnings as errors and the sanitizers, and runs every test: the C++ tests,
# the Core tests in Node.js, the tests of the real binary and the browser tests, all through CTest;
# then a few seconds of each fuzzer over its seeds and kept regression inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMRILO_STRICT=ON -DZEMRILO_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure --timeout 900 -j"$(nproc)")
bash scripts/fuzz_short.sh
