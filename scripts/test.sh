#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Tests that need a
# display get a virtual one from Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default
cmake --build --preset default
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset default
else
  ctest --preset default
fi
