#!/usr/bin/env bash
# The long fuzzing run: every fuzzer, or the ones named, for the given minutes, side by side.
#   scripts/fuzz.sh [minutes] [target ...]      e.g. scripts/fuzz.sh 30 body site
# Inputs that reach new code are kept in build-fuzz/corpus-long/<target> for the next run. A fault
# leaves its input in build-fuzz/artifacts-long/<target>/ (copy it to tests/fuzz/regressions/<target>/
# once fixed) and makes the run fail.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
shift || true
case $minutes in '' | *[!0-9]*) echo "usage: $0 [minutes] [target ...]" >&2; exit 2 ;; esac
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DZEMRILO_FUZZ=ON -DZEMRILO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

pids=()
for t in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/fuzz_$t" ]; then echo "no fuzzer named $t" >&2; exit 2; fi
  FUZZ_WORK="$build/corpus-long/$t" bash tests/fuzz/run_fuzzer.sh "$build/tests/fuzz/fuzz_$t" tests/fuzz \
    $((minutes * 60)) "$build/artifacts-long/$t" >"$build/fuzz-long-$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for k in "${!targets[@]}"; do
  t=${targets[$k]}
  if wait "${pids[$k]}"; then status=ok; else status=FAULT; failed=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/fuzz-long-$t.log" | grep -o '[0-9]*$' || echo "?")
  echo "$t: $status, $runs inputs run (log: $build/fuzz-long-$t.log)"
  if [ $status = FAULT ]; then grep -E '^(docx|body reader|site reader|page assembly|naming|probe):|ERROR|SUMMARY|artifact' "$build/fuzz-long-$t.log" | head -8; fi
done
exit $failed
