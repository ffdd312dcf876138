#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each on its seed corpus, with its
# dictionary from fuzz/dict/ where it has one. A crash, a sanitizer finding, a leak,
# a hang or a memory overrun fails the run; the input that did it is kept in
# <build>/fuzz-findings/<target>/ (add it to fuzz/corpus/<target>/ once mended).
#
# Usage: scripts/fuzz.sh [seconds per target]
#          The short run (CI): 30 seconds a target unless given, one target at a time.
#        scripts/fuzz.sh --long [seconds per target]
#          The deeper run before a release: 600 seconds a target unless given, several
#          targets at once, with value profiles; the corpus each target grows is kept in
#          <build>/fuzz-long-corpus/<target>/ and the next long run goes on from it.
# Environment:
#   LUMO_FUZZ_JOBS       targets at once (short run 1, long run 4)
#   LUMO_FUZZ_TARGETS    the targets to run, by name, separated by spaces (all by default)
#   LUMO_FUZZ_BUILD_DIR  an already configured fuzz build folder to build and use
#                        instead of the `fuzz` preset's
set -euo pipefail
cd "$(dirname "$0")/.."

long=0
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
fi
if [ $long = 1 ]; then
  seconds=${1:-600}
  jobs=${LUMO_FUZZ_JOBS:-4}
else
  seconds=${1:-30}
  jobs=${LUMO_FUZZ_JOBS:-1}
fi
case "$seconds,$jobs" in
  *[!0-9,]* | ,* | 0,* | *, | *,0) echo "usage: scripts/fuzz.sh [--long] [seconds per target]" >&2; exit 2 ;;
esac

scripts/setup.sh
if [ -n "${LUMO_FUZZ_BUILD_DIR:-}" ]; then
  build=$LUMO_FUZZ_BUILD_DIR
  cmake --build "$build"
else
  build=build-fuzz
  cmake --preset fuzz
  cmake --build --preset fuzz
fi
build=$(cd "$build" && pwd)
seeds=$(pwd)/fuzz/corpus
dicts=$(pwd)/fuzz/dict

# Sanitizer findings end the process (the build also sets -fno-sanitize-recover).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/fuzz/lsan.supp:print_suppressions=0}

shopt -s nullglob
targets=()
if [ -n "${LUMO_FUZZ_TARGETS:-}" ]; then
  for name in $LUMO_FUZZ_TARGETS; do
    [ -x "$build/fuzz/fuzz_$name" ] || { echo "fuzz: no target $name" >&2; exit 2; }
    targets+=("$name")
  done
else
  for target in "$build"/fuzz/fuzz_*; do
    targets+=("${target##*/fuzz_}")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets built in $build/fuzz" >&2; exit 1; }

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One target: its log in $logs/NAME.log, its exit status in $logs/NAME.rc.
run_one() {
  local name=$1
  local findings=$build/fuzz-findings/$name
  local work
  if [ $long = 1 ]; then
    work=$build/fuzz-long-corpus/$name
  else
    work=$logs/$name.corpus
  fi
  mkdir -p "$work" "$findings"
  local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
              -artifact_prefix="$findings/")
  [ -f "$dicts/$name.dict" ] && args+=(-dict="$dicts/$name.dict")
  [ $long = 1 ] && args+=(-use_value_profile=1)
  local inputs=("$work")
  [ -d "$seeds/$name" ] && inputs+=("$seeds/$name")
  # New inputs go to the first folder only: the committed seeds stay as they are.
  local rc=0
  (cd "$logs" && "$build/fuzz/fuzz_$name" "${args[@]}" "${inputs[@]}") >"$logs/$name.log" 2>&1 || rc=$?
  echo $rc >"$logs/$name.rc"
}

# The last coverage line of a log: "cov: N ft: N corp: N/Nb exec/s: N".
summary() {
  grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*.*exec/s: [0-9]+' "$1" | tail -1 |
    sed -E 's/ lim: [0-9]+//; s/ rss: [0-9]+Mb//' || true
}

echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time$([ $long = 1 ] && echo ', long run')"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "fuzz: $name for ${seconds}s"
  run_one "$name" &
  running=$((running + 1))
done
wait || true

status=0
for name in "${targets[@]}"; do
  rc=$(cat "$logs/$name.rc" 2>/dev/null || echo 1)
  if [ "$rc" = 0 ]; then
    echo "fuzz: $name ok: $(summary "$logs/$name.log")"
  else
    echo "fuzz: $name FAILED (exit $rc); the input is kept in $build/fuzz-findings/$name/"
    tail -60 "$logs/$name.log"
    status=1
  fi
done
exit $status
