#!/usr/bin/env bash
# Start-up time of morvell against a bare Qt 6 window, under Xvfb: seconds from exec to the
# main window mapped, median of 10 runs each, taken side by side.
#   bash bench/startup.sh [BUILD_DIR]      (default: build-bench, an optimised build)
#   RUNS=n sets the number of runs (10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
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
runs=${RUNS:-10}
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  work=$1; build=$2; runs=$3
  for ((i = 0; i < runs; i++)); do
    "$work/mapwait" "$work/bare" >>"$work/bare.txt"
    "$work/mapwait" "$build/bin/morvell" >>"$work/morvell.txt"
  done' _ "$work" "$build" "$runs" 2>/dev/null
median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
bare=$(median "$work/bare.txt")
morvell=$(median "$work/morvell.txt")
printf 'bare Qt window  %.3f s\nmorvell         %.3f s\nratio           %.2f (goal <= 1.15)\n' \
  "$bare" "$morvell" "$(awk -v a="$morvell" -v b="$bare" 'BEGIN {print a / b}')"
