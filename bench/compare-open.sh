#!/usr/bin/env bash
# Times opening a 4000 x 4000 picture with morvell-probe info against ImageMagick converting the
# same file to BMP, one thread each, as TGA (32-bit), TIFF (32-bit, LZW), JPEG and PSD. A format
# the probe cannot read yet is skipped. ImageMagick runs with a policy of our own whose limits
# are high enough to keep the picture in memory; its resource list is printed beside the figures.
# Usage: bench/compare-open.sh [BUILD-FOLDER]   (default: build, relative to the repository)
set -euo pipefail

source "$(dirname "$0")/compare-common.sh" compare-open "${1:-build}"

export OMP_NUM_THREADS=1

# Input: a smooth fractal picture with a diagonal alpha ramp.
"$convert" -size 4000x4000 -seed 7 plasma:fractal -blur 0x1 "$work/src24.miff"
"$convert" "$work/src24.miff" \( -size 4000x4000 gradient:white-gray20 -rotate 45 -gravity center \
  -extent 4000x4000 \) -alpha off -compose CopyOpacity -composite "$work/src32.miff"
"$convert" "$work/src32.miff" -depth 8 -compress None "$work/pic.tga"
"$convert" "$work/src32.miff" -depth 8 -compress LZW "$work/pic.tif"
"$convert" "$work/src24.miff" -depth 8 -quality 90 "$work/pic.jpg"
"$convert" "$work/src32.miff" -depth 8 "$work/pic.psd"

"$convert" -list resource | sed 's/^/  /'

# Best of three runs, in seconds (output discarded).
best() {
  local b="" t start end
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [[ -z "$b" ]] || (( $(echo "$t < $b" | bc -l) )); then b=$t; fi
  done
  echo "$b"
}

fmt() { printf '%.3f' "$1"; }

for ext in tga tif jpg psd; do
  file="$work/pic.$ext"
  if ! "$probe" info "$file" >/dev/null 2>&1; then
    echo "open 4000x4000 $ext: skipped (morvell-probe does not read it)"
    continue
  fi
  ours=$(best "$probe" info "$file")
  theirs=$(best "$convert" "$file" -compress None "BMP:$work/out.bmp")
  rm -f "$work/out.bmp"
  echo "open 4000x4000 $ext: morvell-probe $(fmt "$ours") s, convert $(fmt "$theirs") s, ratio $(printf '%.2f' "$(echo "$ours / $theirs" | bc -l)")"
done
echo "(ratio: our time over ImageMagick's; the goal is 1.0 or below)"
