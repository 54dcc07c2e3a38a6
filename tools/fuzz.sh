#!/usr/bin/env bash
# Fuzz targets: built by clang with libFuzzer, ASan and UBSan into build-fuzz/.
#   tools/fuzz.sh build            build every target
#   tools/fuzz.sh seeds            rewrite the seed corpora in fuzz/corpus/ with our own writers
#   tools/fuzz.sh replay           run every target once over its committed corpus (CI does this)
#   tools/fuzz.sh run SECONDS [T]  fuzz every target (or T...) in parallel for SECONDS each;
#                                  new inputs go to build-fuzz/corpus/, crashes to build-fuzz/crashes/
#   tools/fuzz.sh merge            add to fuzz/corpus/ the inputs of build-fuzz/corpus/ that reach
#                                  new code (libFuzzer's minimising merge)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

build() {
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DMORVELL_FUZZ=ON -DMORVELL_TESTS=OFF -DMORVELL_BENCH=OFF >/dev/null
  local targets
  targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
  cmake --build "$out" -j "${MORVELL_JOBS:-6}" --target fuzz_seeds $targets
}

targets() {
  (cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
}

case "${1:-}" in
  build) build ;;
  seeds)
    build
    "$out/bin/fuzz_seeds" fuzz/corpus ;;
  replay)
    build
    for t in $(targets); do
      mkdir -p "fuzz/corpus/$t"
      echo "== replay $t"
      "$out/bin/$t" -runs=0 "fuzz/corpus/$t" 2>&1 | tail -n 2
    done ;;
  merge)
    build
    for t in $(targets); do
      [ -d "$out/corpus/$t" ] || continue
      mkdir -p "fuzz/corpus/$t"
      "$out/bin/$t" -merge=1 -rss_limit_mb=2048 -timeout=10 "fuzz/corpus/$t" "$out/corpus/$t" 2>&1 |
        grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    done ;;
  run)
    seconds=${2:-600}
    shift 2 || true
    list=${*:-$(targets)}
    build
    pids=()
    for t in $list; do
      mkdir -p "$out/corpus/$t" "$out/crashes/$t"
      cp -n fuzz/corpus/"$t"/* "$out/corpus/$t/" 2>/dev/null || true
      "$out/bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$out/crashes/$t/" "$out/corpus/$t" >"$out/$t.log" 2>&1 &
      pids+=($!)
    done
    status=0
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    for t in $list; do echo "== $t: $(grep -E '^#[0-9]+.*(DONE|pulse|NEW)' "$out/$t.log" | tail -n 1)"; done
    exit $status ;;
  *)
    sed -n '2,10p' "$0"; exit 2 ;;
esac
