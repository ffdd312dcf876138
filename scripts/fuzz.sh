#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each briefly on its seed corpus.
# Usage: scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
scripts/setup.sh
cmake --preset fuzz
cmake --build --preset fuzz
shopt -s nullglob
status=0
for target in build-fuzz/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -print_final_stats=1 "$work" >"$work.log" 2>&1; then
    tail -50 "$work.log"
    status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
