# Shared start of the compare scripts (sourced): finds the probe in the build folder given as
# the first argument (default: build) and ImageMagick, and makes a work folder removed on exit.
#   source compare-common.sh NAME [BUILD-FOLDER]
# sets root, build, probe, convert and work.
name="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${2:-build}"
[[ "$build" = /* ]] || build="$root/$build"
probe="$build/bin/morvell-probe"
convert=/usr/bin/convert

if [[ ! -x "$probe" ]]; then
  echo "$name: $probe not found (build the morvell-probe target)" >&2
  exit 1
fi
if [[ ! -x "$convert" ]]; then
  echo "$name: $convert not found" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/$name-XXXXXX")"
trap 'rm -rf "$work"' EXIT
