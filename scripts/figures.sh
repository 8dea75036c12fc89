#!/usr/bin/env bash
# Builds the program and its benchmarks in release mode and prints one table of figures, each
# beside its reference measured in the same run. Installs what only the benchmarks need (wrk, and
# nginx as the plain static file server to compare with). Prints; never fails on a time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

missing=()
for p in wrk nginx-light; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "figures: installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEMRILO_BENCH=ON -DZEMRILO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# A loopback of its own where that can be had, so that no other running copy of the program takes
# the preferred port and no outside traffic shares the figures.
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null && command -v ip >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec node bench/figures.mjs "$0"' "$build"
fi
exec node bench/figures.mjs "$build"
