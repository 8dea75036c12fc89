#!/usr/bin/env bash
# Runs one fuzzer over its seeds and kept regression inputs, then fuzzes for the given time.
# Any crash, leak, sanitizer report or hang fails the run and leaves the input in the artifact folder.
# usage: run_fuzzer.sh <fuzzer binary> <tests/fuzz folder> <seconds> <artifact folder> [libFuzzer options]
set -euo pipefail
bin=$1 src=$2 seconds=$3 artifacts=$4
shift 4
name=$(basename "$bin")
name=${name#fuzz_}
mkdir -p "$artifacts"
# New inputs go to the first folder: a temporary one unless FUZZ_WORK names one to keep, so the
# seeds in the tree stay as they are.
if [ -n "${FUZZ_WORK:-}" ]; then
  work=$FUZZ_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# RapidJSON's stack adds to a null pointer before its first allocation; nothing is ever read there.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$src/ubsan.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"

dirs=("$work")
for d in "$src/corpus/$name" "$src/regressions/$name"; do
  if [ -d "$d" ] && [ -n "$(ls -A "$d")" ]; then dirs+=("$d"); fi
done
dict=()
if [ -f "$src/$name.dict" ]; then dict=(-dict="$src/$name.dict"); fi

"$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "${dict[@]}" "$@" "${dirs[@]}"
