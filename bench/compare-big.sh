#!/usr/bin/env bash
# Big-image paths of morvell-probe side by side with ImageMagick and vips, one thread each for
# the other tools (our PNG writer uses the cores it may run on): wall time and peak memory of
# the whole process.
#   info of a 3000 x 3000 RGBA PNG; export of it; convert PNG -> PNG (zlib level 6, adaptive
#   filters everywhere); resize 2000 x 2000 32-bit -> 5000 x 5000 Lanczos3 (uncompressed
#   formats); the hostile files (a 43-byte PNG with a text chunk of almost 2 GB, an icon whose
#   64 entries share one 5999 x 5999 PNG).
# ImageMagick runs with a policy of its own (memory, map, area, width, height raised).
# Usage: bench/compare-big.sh [BUILD-FOLDER]   (default: build, relative to the repository)
set -euo pipefail

source "$(dirname "$0")/compare-common.sh" compare-big "${1:-build}"
vips="$(command -v vips || true)"
python=/usr/bin/python3
export VIPS_CONCURRENCY=1
echo "== ImageMagick resources"
"$convert" -list resource | sed -n '/Resource limits/,$p'

# Inputs: a smooth fractal picture with noise and a vertical alpha ramp.
echo "== making the inputs"
"$convert" -size 1000x1000 -seed 7 plasma:fractal -blur 0x1 -resize 300% \
  -attenuate 0.3 +noise Gaussian \( -size 3000x3000 gradient:white-gray20 \) -alpha off \
  -compose CopyOpacity -composite -depth 8 -define png:color-type=6 "$work/in3000.png"
"$convert" "$work/in3000.png" -crop 2000x2000+0+0 +repage -define bmp:format=bmp4 \
  BMP:"$work/in2000.bmp"
"$convert" "$work/in2000.bmp" -compress None "$work/in2000.miff"
[[ -n "$vips" ]] && "$vips" copy "$work/in2000.bmp" "$work/in2000.v"
"$python" - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
sig = b'\x89PNG\r\n\x1a\n'
ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 6, 0, 0, 0))
open(work + '/text.png', 'wb').write(sig + ihdr + struct.pack('>I', 0x7FFFFFF0) + b'tEXtab')
side = 5999
raw = (b'\x00' + b'\x55' * ((side + 7) // 8)) * side
png = (sig + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 1, 0, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
n = 64
d = struct.pack('<HHH', 0, 1, n)
for i in range(n):
    d += struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 32, len(png), 6 + 16 * n)
open(work + '/shared.ico', 'wb').write(d + png)
PY

# "SECONDS PEAK-MB" of a command (its output discarded; a failure is allowed).
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time" | awk '{ printf "%.2f s %4.0f MB", $1, $2 / 1024 }'
}
row() { printf '%-44s %s\n' "$1" "$2"; }

echo "== info / read 3000x3000 RGBA PNG ($(stat -c %s "$work/in3000.png") bytes, 36 MB of pixels)"
row "morvell-probe info" "$(measure "$probe" info "$work/in3000.png")"
[[ -n "$vips" ]] && row "vips copy IN.png OUT.v" "$(measure "$vips" copy "$work/in3000.png" "$work/out.v")"
row "convert IN.png OUT.miff" "$(measure "$convert" "$work/in3000.png" -compress None "$work/out.miff")"
rm -f "$work"/out.*

echo "== export 3000x3000 RGBA PNG"
mkdir -p "$work/export"
row "morvell-probe export" "$(measure "$probe" export "$work/in3000.png" "$work/export")"

echo "== convert PNG -> PNG, level 6, adaptive filters"
row "morvell-probe convert" "$(measure "$probe" convert "$work/in3000.png" "$work/ours.png")"
row "convert" "$(measure "$convert" "$work/in3000.png" -define png:compression-level=6 \
  -define png:compression-filter=5 -define png:compression-strategy=1 "$work/im.png")"
[[ -n "$vips" ]] && row "vips copy IN.png OUT.png[compression=6,filter=all]" \
  "$(measure "$vips" copy "$work/in3000.png" "$work/vips.png[compression=6,filter=all]")"
ls -l "$work"/ours.png "$work"/im.png "$work"/vips.png 2>/dev/null | awk '{ print "  " $5, $9 }'
# Every decoder reads our file to the same pixels.
"$python" -c "
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert('RGBA').tobytes()
b = Image.open(sys.argv[2]).convert('RGBA').tobytes()
print('  Pillow reads ours.png to the same pixels:', a == b)" "$work/in3000.png" "$work/ours.png"
"$convert" "$work/ours.png" "$work/check.miff" && echo "  ImageMagick reads ours.png"
[[ -n "$vips" ]] && "$vips" copy "$work/ours.png" "$work/check.v" && echo "  vips reads ours.png"
if [[ -x "$build/bin/bench_png_write" ]]; then
  echo "  in process (libpng on one thread against our banded writer):"
  MORVELL_BENCH_PNG="$work/in3000.png" "$build/bin/bench_png_write" 2>/dev/null |
    grep BM_ | sed 's/^/    /'
fi
rm -f "$work"/*.png.* "$work"/check.* "$work"/ours.png "$work"/im.png "$work"/vips.png

echo "== resize 2000x2000x32 -> 5000x5000 Lanczos3"
row "morvell-probe resize" "$(measure "$probe" resize "$work/in2000.bmp" "$work/out.bmp" 5000 5000 5)"
row "convert" "$(measure "$convert" "$work/in2000.miff" -filter Lanczos -resize '5000x5000!' \
  -compress None "$work/out.miff")"
[[ -n "$vips" ]] && row "vips resize" "$(measure "$vips" resize "$work/in2000.v" "$work/out.v" 2.5 \
  --kernel lanczos3)"
rm -f "$work"/out.*

echo "== hostile files"
row "morvell-probe info text.png (43 bytes)" "$(measure "$probe" info "$work/text.png")"
row "morvell-probe info shared.ico ($(stat -c %s "$work/shared.ico") bytes)" \
  "$(measure "$probe" info "$work/shared.ico")"
echo "(machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
