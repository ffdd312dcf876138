#!/usr/bin/env bash
# The builds a packager makes: a plain Release build with the compiler's defaults
# and one with clang, neither with warnings as errors. Both must succeed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-release-plain -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-release-plain
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++
cmake --build build-clang
