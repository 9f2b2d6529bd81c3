#!/usr/bin/env bash
# scripts/run.sh builds only what it starts: its target holds no test or benchmark.
set -euo pipefail
source_dir=$1 build_dir=$2

grep -q -- '--target programs' "$source_dir/scripts/run.sh" || { echo "run.sh does not build the target programs"; exit 1; }
command -v ninja >/dev/null || exit 77
inputs=$(ninja -C "$build_dir" -t inputs programs)
# Read once: grep -q ending a pipe early would fail it under pipefail (SIGPIPE).
query=$(ninja -C "$build_dir" -t query programs)
for program in bin/vst bin/vst-cli bin/Opticum.plu; do
  grep -q "$program" <<<"$query" || { echo "programs does not build $program"; exit 1; }
done
if grep -E '(^|/)(tests|bench)/|gtest|benchmark' <<<"$inputs"; then
  echo "the programs target pulls in the lines above"
  exit 1
fi
echo "programs builds $(wc -l <<<"$inputs") inputs, none of them tests or benchmarks"
