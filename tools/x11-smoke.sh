#!/usr/bin/env bash
# Starts morvell under a real X server (Xvfb), waits for its main window, takes a screenshot
# and checks that the window is drawn: a menu bar with text and a toolbar with icons.
#   bash tools/x11-smoke.sh [MORVELL] [SHOT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
morvell=${1:-build/bin/morvell}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shot=${2:-$work/shot.png}
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"  # a missing folder would send the settings beside the program
# The test command runs the other tests offscreen; this one needs the X server.
export QT_QPA_PLATFORM=xcb

run() {
  xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
    morvell=$1; shot=$2
    "$morvell" & pid=$!
    # Polled rather than waited on: xdotool gives up at once while the server is still starting.
    for _ in $(seq 60); do
      kill -0 $pid 2>/dev/null || { echo "x11-smoke: morvell ended" >&2; exit 1; }
      if xdotool search --onlyvisible --name "^Tessaly$" >/dev/null 2>&1; then
        sleep 0.5
        /usr/bin/import -window root "$shot"
        kill $pid; wait $pid 2>/dev/null || true
        exit 0
      fi
      sleep 0.5
    done
    kill $pid 2>/dev/null; echo "x11-smoke: no main window" >&2; exit 1' _ "$morvell" "$shot"
}
run

/usr/bin/python3 - "$shot" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
# The window sits centred; find its box as the non-black area.
box = img.point(lambda v: 255 if v else 0).convert("L").getbbox()
if not box:
    sys.exit("x11-smoke: the screen is blank")
left, top, right, bottom = box
if right - left < 300 or bottom - top < 200:
    sys.exit(f"x11-smoke: window too small: {box}")
def colours(y0, y1):
    return len(set(img.crop((left, top + y0, right, top + y1)).getdata()))
menu, toolbar = colours(0, 20), colours(22, 46)
# Text of the menu bar and the toolbar icons give many distinct colours.
if menu < 8 or toolbar < 20:
    sys.exit(f"x11-smoke: menu bar ({menu} colours) or toolbar ({toolbar}) not drawn")
print(f"x11-smoke: window {right - left}x{bottom - top}, menu bar {menu} colours, toolbar {toolbar}")
PY
