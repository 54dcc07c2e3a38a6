#!/usr/bin/env bash
# The document window on a 5000 x 5000 photo-like picture, each figure beside its goal:
#   open the PNG until the canvas has painted (the size question answered "as it is")
#     against a bare libpng decode of the same file, in one program: <= 1.3 x
#   start-up with a 32 x 32 icon on the command line until it shows, against the bare Qt
#     window of bench/startup.sh (under Xvfb): <= 1.3 x
#   save the picture as PNG from the window against `morvell-probe convert` of the same
#     picture (a 24-bit BMP) to PNG: no slower
#   peak memory with the picture open and ten short brush strokes kept as undo steps: <= 1 GB
# Usage: bench/window.sh [BUILD-FOLDER]   (default: build; RUNS=n for the start-up runs)
set -euo pipefail

source "$(dirname "$0")/compare-common.sh" window "${1:-build}"
bench="$build/bin/bench_window"
if [[ ! -x "$bench" ]]; then
  echo "window: $bench not found (build the bench_window target)" >&2
  exit 1
fi
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"  # a missing folder would send the settings beside the program
failed=0
verdict() {  # VALUE GOAL: "ok" or "MISSED"
  if awk -v v="$1" -v g="$2" 'BEGIN { exit !(v <= g) }'; then echo ok; else echo MISSED; failed=1; fi
}

echo "== making the inputs"
"$convert" -size 1000x1000 -seed 7 plasma:fractal -blur 0x1 -resize 500% \
  -attenuate 0.3 +noise Gaussian -depth 8 -define png:color-type=2 "$work/photo.png"
"$convert" "$work/photo.png" -type TrueColor BMP3:"$work/photo.bmp"
/usr/bin/python3 - "$work/icon.png" <<'PY'
import sys
from PIL import Image
img = Image.new("RGB", (32, 32), (0x12, 0xA4, 0x5B))
for i in range(32):
    img.putpixel((i, i), (0xF0, 0x30, 0x20))
img.save(sys.argv[1])
PY
icotool -c -o "$work/icon.ico" "$work/icon.png"
echo "  photo.png $(stat -c %s "$work/photo.png") bytes, photo.bmp $(stat -c %s "$work/photo.bmp") bytes"

echo "== open 5000x5000 PNG into a document window (best of 3)"
"$bench" open "$work/photo.png" 3 >"$work/open.txt"
libpng=$(awk '$1 == "libpng_decode" { print $2 }' "$work/open.txt")
window=$(awk '$1 == "window_open" { print $2 }' "$work/open.txt")
ratio=$(awk -v a="$window" -v b="$libpng" 'BEGIN { printf "%.2f", a / b }')
printf '  bare libpng decode %.3f s, window until painted %.3f s, ratio %s (goal <= 1.3) %s\n' \
  "$libpng" "$window" "$ratio" "$(verdict "$ratio" 1.3)"

echo "== start-up with a 32x32 icon until it shows (median of ${RUNS:-10})"
bash "$root/bench/startup.sh" "$build" "$work/icon.ico" 12A45B >"$work/startup.txt"
sed 's/^/  /' "$work/startup.txt"
ratio=$(sed -n 's/^ratio *\([0-9.]*\).*/\1/p' "$work/startup.txt")
echo "  $(verdict "$ratio" 1.3)"

echo "== save 5000x5000 as PNG"
"$bench" save "$work/photo.png" "$work/window.png" >"$work/save.txt"
saved=$(awk '$1 == "window_save" { print $2 }' "$work/save.txt")
best_ns=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  "$probe" convert "$work/photo.bmp" "$work/probe.png" >/dev/null
  t=$(($(date +%s%N) - start))
  if [[ -z "$best_ns" ]] || ((t < best_ns)); then best_ns=$t; fi
done
best=$(awk -v t="$best_ns" 'BEGIN { printf "%.3f", t / 1e9 }')
ratio=$(awk -v a="$saved" -v b="$best" 'BEGIN { printf "%.2f", a / b }')
printf '  window save %.3f s (%s bytes), morvell-probe convert BMP -> PNG %.3f s (%s bytes), ratio %s (goal <= 1.0) %s\n' \
  "$saved" "$(stat -c %s "$work/window.png")" "$best" "$(stat -c %s "$work/probe.png")" \
  "$ratio" "$(verdict "$ratio" 1.0)"
/usr/bin/python3 -c "
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert('RGB').tobytes()
b = Image.open(sys.argv[2]).convert('RGB').tobytes()
print('  the saved file has the picture\'s pixels:', a == b)
sys.exit(a != b)" "$work/photo.png" "$work/window.png" || failed=1

echo "== peak memory: 5000x5000 open, ten brush strokes with their undo steps"
/usr/bin/time -f '%M' -o "$work/rss" "$bench" strokes "$work/photo.png" 10 >"$work/strokes.txt"
sed 's/^/  /' "$work/strokes.txt"
peak=$(awk '{ printf "%.0f", $1 / 1024 }' "$work/rss")
printf '  max RSS %s MB (goal <= 1024) %s\n' "$peak" "$(verdict "$peak" 1024)"
echo "(machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
exit "$failed"
