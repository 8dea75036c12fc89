#!/usr/bin/env bash
# Sets up, builds with warnings as errors and the sanitizers, and runs every test: the C++ tests,
# the Core tests in Node.js, the tests of the real binary and the browser tests, all through CTest;
# the Windows program and its tests under Wine; then a few seconds of each fuzzer over its seeds and
# kept regression inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The plain program as users get it, for the load test's memory figures.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZEMRILO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target zemrilo
build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMRILO_STRICT=ON -DZEMRILO_SANITIZE=ON \
  -DZEMRILO_PLAIN_BIN="$PWD/build/zemrilo" >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure --timeout 900 -j"$(nproc)")
# The Windows program, cross-built, and its tests under Wine.
bash scripts/build-windows.sh tests
(cd build-windows && ctest --output-on-failure --timeout 900 -j"$(nproc)")
bash scripts/fuzz_short.sh
