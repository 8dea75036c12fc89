#!/usr/bin/env bash
# Builds the Windows program on this Debian machine with MinGW-w64: build-windows/zemrilo.exe, one
# static file that needs no DLL beyond Windows' own, and its installer build-windows/zemrilo-setup.exe.
# With "tests", also the tests that run under Wine (scripts/test.sh runs them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/windows_deps.sh
tests=OFF
[[ ${1:-} == tests ]] && tests=ON
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" -DZEMRILO_WIN_DEPS="$win_deps" \
  -DCMAKE_BUILD_TYPE=Release -DZEMRILO_STRICT=ON -DZEMRILO_TESTS=$tests >/dev/null
cmake --build build-windows -j"$(nproc)"
