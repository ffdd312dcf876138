#!/usr/bin/env bash
# Installs what is missing, builds the game for release and installs it under a
# prefix (default ~/.local; /usr/local needs root). The game then starts from the
# desktop's menu or with "pellam-orinth". DESTDIR stages the install as usual.
#   ./scripts/install.sh [PREFIX]
#   ./scripts/install.sh --uninstall [PREFIX]
# A relative prefix is taken from the folder the command is run in. The uninstall
# works from the list the install keeps beside the program, so it needs no build
# folder: it removes the installed files and the folders the install created.
set -euo pipefail

absolute() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s/%s\n' "$PWD" "$1" ;;
  esac
}

if [ "${1:-}" = "--uninstall" ]; then
  prefix=$(absolute "${2:-$HOME/.local}")
  list="${DESTDIR:-}$prefix/lib/pellam-orinth/installed-files.txt"
  if [ ! -f "$list" ]; then
    echo "install: nothing to uninstall under $prefix (no $list)" >&2
    exit 1
  fi
  mapfile -t lines <"$list"
  for line in "${lines[@]}"; do
    case "$line" in
      "file /"*) rm -f -- "${DESTDIR:-}${line#file }" ;;
    esac
  done
  for line in "${lines[@]}"; do
    case "$line" in
      "folder /"*) rmdir -- "${DESTDIR:-}${line#folder }" 2>/dev/null || true ;; # kept when not empty
    esac
  done
  echo "install: the game is removed from $prefix"
  exit 0
fi
prefix=$(absolute "${1:-$HOME/.local}")
cd "$(dirname "$0")/.."
build=build-release
scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build"
cmake --install "$build"
echo "install: the game is in $prefix (start it with $prefix/bin/pellam-orinth)"
