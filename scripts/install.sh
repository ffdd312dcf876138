#!/usr/bin/env bash
# Installs what is missing, builds the game for release and installs it under a
# prefix (default ~/.local; /usr/local needs root). The game then starts from the
# desktop's menu or with "pellam-orinth". DESTDIR stages the install as usual.
#   ./scripts/install.sh [PREFIX]
#   ./scripts/install.sh --uninstall
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-release
if [ "${1:-}" = "--uninstall" ]; then
  cmake --build "$build" --target uninstall
  exit 0
fi
prefix=${1:-$HOME/.local}
scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build"
cmake --install "$build"
echo "install: the game is in $prefix (start it with $prefix/bin/pellam-orinth)"
