#!/usr/bin/env bash
# Builds the benchmarks optimised (build-bench/) and runs them all, or the ones named:
#   tools/bench.sh [bench_fill bench_compose ...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVELL_TESTS=OFF >/dev/null
list=${*:-$(cd bench && ls bench_*.cpp | sed 's/\.cpp$//')}
cmake --build build-bench -j "$(nproc)" --target $list
for b in $list; do
  echo "== $b"
  build-bench/bin/"$b" --benchmark_counters_tabular=true
done
