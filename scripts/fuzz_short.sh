#!/usr/bin/env bash
# Builds the fuzzers (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz and runs
# each for a few seconds over its seeds and kept regression inputs. Fails when any finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DZEMRILO_FUZZ=ON -DZEMRILO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzzers
ctest --test-dir "$build/tests/fuzz" --output-on-failure -j"$(nproc)"
