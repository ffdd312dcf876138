#!/usr/bin/env bash
# Installs everything the program, its tests, benchmarks and fuzz targets need on
# Debian 12. Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  # program
  libsdl2-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libvorbisidec-dev libogg-dev
  libxmp-dev libmpg123-dev libopenjp2-7-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core
  # the X server's screen-saver settings (headers; Xlib and its saver extension are
  # loaded at run time)
  libx11-dev libxss-dev
  # build, tests, benchmarks, fuzzing
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev xvfb xauth libgl1-mesa-dri libegl-mesa0 libxtst6
  libpixman-1-dev libexpat1-dev libvorbis-dev
  # the install test checks the desktop entry
  desktop-file-utils
  # scripts/idle-cpu.sh measures the game on Xvfb under a window manager
  openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi

echo "setup: installing ${missing[*]}"
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
