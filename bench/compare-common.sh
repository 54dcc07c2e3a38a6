# Shared start of the compare scripts (sourced): finds the probe in the build folder given as
# the first argument (default: build) and ImageMagick, and makes a work folder removed on exit.
#   source compare-common.sh NAME [BUILD-FOLDER]
# sets root, build, probe, convert and work, and points ImageMagick at a policy of our own
# whose limits keep big pictures in memory (one thread).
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
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

cat >"$work/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH="$work"
export MAGICK_THREAD_LIMIT=1
