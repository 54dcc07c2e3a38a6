#!/usr/bin/env bash
# Listing the icons of a big executable reads only its headers and resource section: times
# `morvell-probe info` on a resource DLL with a 1 GB overlay (a sparse file) against the same
# DLL with a 1 MB overlay, and fails when the big one takes more than 1.1 times as long.
# Usage: bench/overlay-info.sh [BUILD-FOLDER] [RUNS]   (defaults: build, 200)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
runs="${2:-200}"
[[ "$build" = /* ]] || build="$root/$build"
probe="$build/bin/morvell-probe"
dll="$root/tests/document/fixtures/icons.dll"
if [[ ! -x "$probe" ]]; then
  echo "overlay-info: $probe not found (build the morvell-probe target)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/overlay-info-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$dll" "$work/small.dll"
cp "$dll" "$work/big.dll"
truncate -s +1M "$work/small.dll"
truncate -s +1G "$work/big.dll"
cmp -s <("$probe" info "$work/small.dll") <("$probe" info "$work/big.dll") || {
  echo "overlay-info: the two files list different images" >&2
  exit 1
}

# Seconds for RUNS listings, the two files taking turns so that both see the same machine.
declare -A total=([small]=0 [big]=0)
for ((i = 0; i < runs; i++)); do
  for name in small big; do
    start=$(date +%s%N)
    "$probe" info "$work/$name.dll" >/dev/null
    end=$(date +%s%N)
    total[$name]=$((total[$name] + end - start))
  done
done
small_ms=$(awk -v t="${total[small]}" -v n="$runs" 'BEGIN { printf "%.3f", t / n / 1e6 }')
big_ms=$(awk -v t="${total[big]}" -v n="$runs" 'BEGIN { printf "%.3f", t / n / 1e6 }')
ratio=$(awk -v a="${total[big]}" -v b="${total[small]}" 'BEGIN { printf "%.3f", a / b }')
echo "info, 1 MB overlay: ${small_ms} ms per run"
echo "info, 1 GB overlay: ${big_ms} ms per run"
echo "ratio: ${ratio} (limit 1.1)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.1) }'
