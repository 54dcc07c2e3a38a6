#!/usr/bin/env bash
# Start-up time of morvell against a bare Qt 6 window, under Xvfb: seconds from exec to the
# main window mapped, median of 10 runs each, taken side by side.
#   bash bench/startup.sh [BUILD_DIR]      (default: build-bench, an optimised build)
#   bash bench/startup.sh BUILD_DIR FILE RRGGBB
#                          morvell opens FILE from its command line; its time runs until a
#                          pixel of colour RRGGBB (one the picture shows) is on the screen
#   RUNS=n sets the number of runs (10)
#   BASE=OTHER_BUILD_DIR also times that build's morvell in the same runs, for a before/after
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
file=${2:-}
colour=${3:-}
if [[ -n $file && ! $colour =~ ^[0-9A-Fa-f]{6}$ ]]; then
  echo "startup: a file needs the colour it shows (RRGGBB)" >&2
  exit 2
fi
[[ -z $file || $file = /* ]] || file=$PWD/$file
if [[ ! -x $build/bin/morvell ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELL_TESTS=OFF >/dev/null
  cmake --build "$build" -j6 --target morvell
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/mapwait" bench/startup/mapwait.c $(pkg-config --cflags --libs x11)
g++ -O2 -std=c++17 -fPIC -o "$work/bare" bench/startup/bare_window.cpp \
    $(pkg-config --cflags --libs Qt6Widgets)

export XDG_CONFIG_HOME=$work/config   # a first start, without the user's settings
mkdir -p "$XDG_CONFIG_HOME"  # a missing folder would send the settings beside the program
export QT_QPA_PLATFORM=xcb
runs=${RUNS:-10}
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  work=$1; build=$2; runs=$3; file=$4; colour=$5; base=$6
  for ((i = 0; i < runs; i++)); do
    "$work/mapwait" "$work/bare" >>"$work/bare.txt"
    for b in $build $base; do
      out=$work/morvell
      [[ $b == "$build" ]] || out=$work/base
      if [[ -n $file ]]; then
        "$work/mapwait" -c "$colour" "$b/bin/morvell" "$file" >>"$out-file.txt"
      else
        "$work/mapwait" "$b/bin/morvell" >>"$out.txt"
      fi
    done
  done' _ "$work" "$build" "$runs" "$file" "$colour" "${BASE:-}" 2>/dev/null
median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
bare=$(median "$work/bare.txt")
# report STEM: the figures of the morvell runs in $work/STEM*.txt
report() {
  local stem=$work/$1
  if [[ -n $file ]]; then
    if grep -q -- ' -1' "$stem-file.txt"; then
      echo "startup: the picture's colour $colour never showed on the screen" >&2
      exit 1
    fi
    cut -d' ' -f1 "$stem-file.txt" >"$stem.txt"
    cut -d' ' -f2 "$stem-file.txt" >"$stem-shown.txt"
    morvell=$(median "$stem.txt")
    shown=$(median "$stem-shown.txt")
    printf 'bare Qt window            %.3f s\nmorvell, window mapped    %.3f s\nmorvell, picture shown    %.3f s\nratio                     %.2f (picture shown over bare; goal <= 1.3)\n' \
      "$bare" "$morvell" "$shown" "$(awk -v a="$shown" -v b="$bare" 'BEGIN {print a / b}')"
  else
    morvell=$(median "$stem.txt")
    printf 'bare Qt window  %.3f s\nmorvell         %.3f s\nratio           %.2f (goal <= 1.15)\n' \
      "$bare" "$morvell" "$(awk -v a="$morvell" -v b="$bare" 'BEGIN {print a / b}')"
  fi
}
report morvell
if [[ -n ${BASE:-} ]]; then
  echo "-- $BASE, in the same runs:"
  report base
fi
