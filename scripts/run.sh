#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZEMRILO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target zemrilo >/dev/null
exec build/zemrilo
