#!/usr/bin/env bash
# Times morvell-probe against ImageMagick and vips on the same inputs, one thread each:
#   resize a 2000 x 2000 32-bit image to 5000 x 5000 with Lanczos3;
#   reduce a 2000 x 2000 24-bit image to 256 colours with Floyd-Steinberg dithering.
# Every tool reads and writes its own uncompressed format, made before the timing.
# Usage: bench/compare-raster.sh [BUILD-FOLDER]   (default: build, relative to the repository)
set -euo pipefail

source "$(dirname "$0")/compare-common.sh" compare-raster "${1:-build}"
vips="$(command -v vips || true)"

export VIPS_CONCURRENCY=1
im=("$convert" -limit memory 4GiB -limit map 4GiB)

# Inputs: a smooth fractal picture, with a vertical alpha ramp for the 32-bit one.
"${im[@]}" -size 2000x2000 -seed 7 plasma:fractal -blur 0x2 -type TrueColor "$work/src24.png"
"${im[@]}" "$work/src24.png" \( -size 2000x2000 gradient:white-gray20 \) -alpha off \
  -compose CopyOpacity -composite "$work/src32.png"
"${im[@]}" "$work/src24.png" -type TrueColor BMP3:"$work/in24.bmp"
"${im[@]}" "$work/src24.png" -compress None "$work/in24.miff"
"${im[@]}" "$work/src32.png" -define bmp:format=bmp4 BMP:"$work/in32.bmp"
"${im[@]}" "$work/src32.png" -compress None "$work/in32.miff"
if [[ -n "$vips" ]]; then
  "$vips" copy "$work/src32.png" "$work/in32.v"
fi

# Seconds taken by a command (its output discarded).
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

fmt() { printf '%.2f' "$1"; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

ours=$(seconds "$probe" resize "$work/in32.bmp" "$work/out32.bmp" 5000 5000 5)
theirs=$(seconds "${im[@]}" "$work/in32.miff" -filter Lanczos -resize '5000x5000!' -compress None "$work/out32.miff")
line="resize 2000x2000x32 -> 5000x5000 lanczos3: morvell-probe $(fmt "$ours") s, convert $(fmt "$theirs") s (x$(ratio "$theirs" "$ours"))"
if [[ -n "$vips" ]]; then
  v=$(seconds "$vips" resize "$work/in32.v" "$work/out32.v" 2.5 --kernel lanczos3)
  line+=", vips $(fmt "$v") s (x$(ratio "$v" "$ours"))"
fi
echo "$line"
rm -f "$work"/out32.*

ours=$(seconds "$probe" reduce "$work/in24.bmp" "$work/out8.bmp" 8 2)
theirs=$(seconds "${im[@]}" "$work/in24.miff" -dither FloydSteinberg -colors 256 -compress None "$work/out8.miff")
echo "reduce 2000x2000x24 -> 256 colours dithered: morvell-probe $(fmt "$ours") s, convert $(fmt "$theirs") s (x$(ratio "$theirs" "$ours"))"
echo "(x: the other tool's time over ours; above 1 we are faster)"
