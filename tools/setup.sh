#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test morvell.
# Does nothing (quickly) when everything is present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libopenjp2-7-dev librsvg2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fontconfig fonts-dejavu-core xvfb xauth
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  icoutils imagemagick libvips-tools librsvg2-bin icnsutils python3-pil
  binutils-mingw-w64-i686 breeze-icon-theme xdotool xclip poppler-utils libx11-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
