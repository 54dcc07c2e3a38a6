#!/usr/bin/env bash
# The document window under a real X server (Xvfb), driven with xdotool and xclip:
#   1. an icon of three images on the command line: its first image shows on the canvas, every
#      pixel in its cell at the zoom the canvas chose;
#   2. Ctrl+A, Ctrl+C: another program reads the image as image/png; a PNG put on the clipboard
#      by xclip is pasted with Ctrl+V and saved with Ctrl+S into the icon;
#   3. Ctrl+N (the dialog answered), P, a pencil stroke, Ctrl+Z, another stroke, Ctrl+S with a
#      file name typed into the save dialog: the file has the second stroke and not the first;
#   4. the Tools menu opened over the document (screenshot tools-menu.png).
#   bash tools/x11-window.sh [MORVELL] [SHOT-FOLDER]   (screenshots are kept in SHOT-FOLDER)
set -euo pipefail
cd "$(dirname "$0")/.."
morvell=${1:-build/bin/morvell}
[[ -x $morvell ]] || { echo "x11-window: $morvell not found" >&2; exit 1; }
work=$(mktemp -d)
shots=${2:-$work/shots}
mkdir -p "$shots"
python=/usr/bin/python3
pids=()
cleanup() {  # the programs first, the X server last
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "x11-window: $*" >&2
  exit 1
}
step() { echo "x11-window: $*"; }

# A display of our own.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"  # a missing folder would send the settings beside the program

# Seconds-bounded polls.
wait_for() {  # SECONDS COMMAND...: until the command succeeds
  local limit=$(($1 * 10)) i; shift
  for ((i = 0; i < limit; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
window_id() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
has_window() { [[ -n $(window_id "$1") ]]; }
no_window() { [[ -z $(window_id "$1") ]]; }
# Focus the main window: without a window manager a closed dialog leaves no window active.
focus() { timeout 5 xdotool windowfocus --sync "$main" || fail "cannot focus the main window"; sleep 0.2; }
shot() { /usr/bin/import -window root "$1"; }
alive() { kill -0 "$morvell_pid" 2>/dev/null || fail "morvell ended"; }

# Inputs: an icon of 16, 32 and 48 pixels (32-bit: one pixel is half transparent), each a
# colour with a yellow diagonal, and the PNG to paste.
"$python" - "$work" <<'PY'
import sys
from PIL import Image
work = sys.argv[1]
for side, colour in ((16, (0xE0, 0x20, 0x20)), (32, (0x12, 0xA4, 0x5B)), (48, (0x20, 0x40, 0xD0))):
    img = Image.new("RGBA", (side, side), colour + (255,))
    for i in range(side):
        img.putpixel((i, i), (0xFF, 0xD0, 0x10, 255))
    img.putpixel((side - 1, 0), colour + (128,))
    img.save(f"{work}/i{side}.png")
paste = Image.new("RGBA", (16, 16), (0x30, 0x90, 0xE0, 255))
for i in range(16):
    paste.putpixel((15 - i, i), (0xFF, 0xFF, 0xFF, 255))
paste.save(f"{work}/paste.png")
PY
icotool -c -o "$work/multi.ico" "$work/i16.png" "$work/i32.png" "$work/i48.png"
# The canvas image on a screenshot: the longest runs of columns and rows that hold many pixels
# of its colours (the list and preview pictures are small), and the zoom for its side.
cat >"$work/canvasbox.py" <<'PY'
def longest(flags):
    best, start, gap = (0, 0), None, 0
    for i, f in enumerate(flags + [False] * 4):
        if f:
            start = i if start is None else start
            gap = 0
        elif start is not None:
            gap += 1
            if gap > 3:
                end = i - gap + 1
                if end - start > best[1] - best[0]:
                    best = (start, end)
                start, gap = None, 0
    return best

def canvas_box(img, ours, side):
    px = img.load()
    w, h = img.size
    cols = longest([sum(ours(px[x, y]) for y in range(0, h, 2)) > 60 for x in range(w)])
    rows = longest([sum(ours(px[x, y]) for x in range(0, w, 2)) > 60 for y in range(h)])
    left, right, top, bottom = cols[0], cols[1], rows[0], rows[1]
    zoom = round((right - left) / side)
    if zoom < 2 or abs((bottom - top) - (right - left)) > 3 or abs(zoom * side - (right - left)) > 3:
        raise SystemExit(f"x11-window: canvas box {left},{top}-{right},{bottom} is no "
                         f"{side} x {side} image at a zoom")
    return left, top, zoom
PY
export PYTHONPATH=$work

# 1. The icon on the command line.
"$morvell" "$work/multi.ico" >"$work/morvell.log" 2>&1 &
morvell_pid=$!
pids+=("$morvell_pid")
wait_for 20 has_window '^Tessaly - multi\.ico$' || { alive; fail "no document window for multi.ico"; }
main=$(window_id '^Tessaly - multi\.ico$')
shown() { shot "$work/probe.png"; "$python" -c "
import sys
from PIL import Image
sys.exit(0 if (0xE0, 0x20, 0x20) in set(Image.open(sys.argv[1]).convert('RGB').getdata()) else 1)" "$work/probe.png"; }
wait_for 10 shown || fail "the icon's colour never showed"
sleep 0.3
shot "$shots/icon.png"
"$python" - "$shots/icon.png" <<'PY' || fail "the icon is not drawn on the canvas as expected"
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
px = img.load()
w, h = img.size
red, yellow = (0xE0, 0x20, 0x20), (0xFF, 0xD0, 0x10)
from canvasbox import canvas_box
left, top, zoom = canvas_box(img, lambda p: p == red or p == yellow, 16)
bad = []
for j in range(16):
    for i in range(16):
        if (i, j) == (15, 0):
            continue  # half transparent: shown over the checkerboard
        p = px[left + i * zoom + zoom // 2, top + j * zoom + zoom // 2]
        if p != (yellow if i == j else red):
            bad.append((i, j, p))
if bad:
    sys.exit(f"x11-window: {len(bad)} cells differ, first {bad[:3]}")
print(f"x11-window: the 16x16 image shows at zoom {zoom} at {left},{top}")
PY

# 2. Copy to another program, paste from it.
focus
xdotool key ctrl+a
sleep 0.3
xdotool key ctrl+c
offers_png() { xclip -selection clipboard -t TARGETS -o | grep -qx image/png; }
wait_for 5 offers_png || fail "Ctrl+A, Ctrl+C put no image/png on the clipboard"
timeout 10 xclip -selection clipboard -t image/png -o >"$work/copied.png" || fail "xclip read nothing"
"$python" - "$work/copied.png" <<'PY' || fail "the copied PNG is not the image"
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
if img.size != (16, 16):
    sys.exit(f"x11-window: copied PNG is {img.size}")
bad = [(i, j) for j in range(16) for i in range(16) if (i, j) != (15, 0) and
       img.getpixel((i, j)) != ((0xFF, 0xD0, 0x10) if i == j else (0xE0, 0x20, 0x20))]
if bad:
    sys.exit(f"x11-window: copied PNG differs at {bad[:3]}")
print("x11-window: the clipboard's image/png is the 16x16 image")
PY
# -quiet keeps xclip in the foreground, so that its pid is the one that serves.
xclip -quiet -selection clipboard -t image/png -i "$work/paste.png" >/dev/null 2>&1 &
pids+=($!)
xclip_owns() { xclip -selection clipboard -t TARGETS -o | grep -qx image/png && ! xclip -selection clipboard -t TARGETS -o | grep -q x-tessaly; }
wait_for 5 xclip_owns || fail "xclip did not take the clipboard"
focus
xdotool key ctrl+v
sleep 0.5
before=$(stat -c %Y.%s "$work/multi.ico")
xdotool key ctrl+s
saved() { [[ $(stat -c %Y.%s "$work/multi.ico") != "$before" ]]; }
wait_for 10 saved || fail "Ctrl+S did not save multi.ico after the paste"
sleep 0.3
"$python" - "$work/multi.ico" <<'PY' || fail "the saved icon does not hold the pasted picture"
import sys
from PIL import IcoImagePlugin, Image
ico = IcoImagePlugin.IcoFile(open(sys.argv[1], "rb"))
sizes = sorted(s[0] for s in ico.sizes())
if sizes != [16, 32, 48]:
    sys.exit(f"x11-window: saved icon has sizes {sizes}")
img = ico.getimage((16, 16)).convert("RGBA")
bad = [(i, j) for j in range(16) for i in range(16) if
       img.getpixel((i, j)) != ((0xFF, 0xFF, 0xFF, 255) if i == 15 - j else (0x30, 0x90, 0xE0, 255))]
if bad:
    sys.exit(f"x11-window: pasted image differs at {bad[:3]}: {img.getpixel(bad[0])}")
if ico.getimage((32, 32)).convert("RGB").getpixel((1, 0)) != (0x12, 0xA4, 0x5B):
    sys.exit("x11-window: the 32x32 image changed")
print("x11-window: the pasted PNG was saved as the 16x16 image")
PY

# 3. A new image drawn with the pencil, an undo, and the save dialog.
focus
xdotool key ctrl+n
wait_for 5 has_window '^New Image$' || fail "Ctrl+N showed no New Image dialog"
timeout 5 xdotool windowfocus --sync "$(window_id '^New Image$')"
xdotool key Return
wait_for 5 no_window '^New Image$' || fail "the New Image dialog did not close"
wait_for 5 has_window '^Tessaly - New Image 1$' || fail "no window for the new image"
focus
xdotool key p
sleep 0.3
shot "$work/new.png"
"$python" -c "
import sys
from PIL import Image
from canvasbox import canvas_box
print(*canvas_box(Image.open(sys.argv[1]).convert('RGB'), lambda p: p == (255, 255, 255), 24))
" "$work/new.png" >"$work/geometry" || fail "the new image is not on the canvas"
read -r left top zoom <"$work/geometry"
cell() { echo $((left + $1 * zoom + zoom / 2)) $((top + $2 * zoom + zoom / 2)); }
stroke() {  # X0 Y0 X1 Y1: a drag through every cell between
  local n=$(( ($3 - $1) + ($4 - $2) )) i
  xdotool mousemove $(cell "$1" "$2") mousedown 1
  for ((i = 1; i <= n; i++)); do
    xdotool mousemove $(cell $(($1 + ($3 - $1) * i / n)) $(($2 + ($4 - $2) * i / n)))
    sleep 0.02
  done
  xdotool mouseup 1
  sleep 0.2
}
stroke 2 2 8 2
xdotool key ctrl+z
sleep 0.2
stroke 5 10 5 16
shot "$shots/drawn.png"
xdotool key ctrl+s
wait_for 5 has_window '^Save As$' || fail "Ctrl+S showed no save dialog"
timeout 5 xdotool windowfocus --sync "$(window_id '^Save As$')"
sleep 0.3
xdotool type --delay 10 "$work/drawn.ico"
xdotool key Return
wait_for 10 test -s "$work/drawn.ico" || fail "the save dialog wrote no drawn.ico"
wait_for 5 no_window '^Save As$' || fail "the save dialog stayed open"
"$python" - "$work/drawn.ico" <<'PY' || fail "drawn.ico does not hold the strokes as expected"
import sys
from PIL import IcoImagePlugin
ico = IcoImagePlugin.IcoFile(open(sys.argv[1], "rb"))
if [s for s in ico.sizes()] != [(24, 24)]:
    sys.exit(f"x11-window: drawn.ico has sizes {ico.sizes()}")
img = ico.getimage((24, 24)).convert("RGBA")
black, white = (0, 0, 0, 255), (255, 255, 255, 255)
want = {(5, y): black for y in range(10, 17)}
want.update({(x, 2): white for x in range(2, 9)})  # the undone stroke
want.update({(5, 9): white, (5, 17): white, (12, 12): white})
bad = [(p, img.getpixel(p)) for p, c in want.items() if img.getpixel(p) != c]
if bad:
    sys.exit(f"x11-window: pixels differ: {bad[:4]}")
print("x11-window: drawn.ico is 24x24 with the second stroke and without the undone one")
PY

# 4. The Tools menu over the document.
focus
shot "$work/closed.png"
xdotool key alt+t
menu_open() { shot "$work/probe.png"; "$python" -c "
import sys
from PIL import Image, ImageChops
d = ImageChops.difference(Image.open(sys.argv[1]).convert('RGB'), Image.open(sys.argv[2]).convert('RGB'))
box = d.getbbox()
sys.exit(0 if box and (box[2] - box[0]) > 100 and (box[3] - box[1]) > 100 else 1)" "$work/closed.png" "$work/probe.png"; }
wait_for 5 menu_open || fail "Alt+T opened no Tools menu"
sleep 0.3
shot "$shots/tools-menu.png"
xdotool key Escape
alive
step "all real-display checks passed (screenshots: icon.png, drawn.png, tools-menu.png)"
