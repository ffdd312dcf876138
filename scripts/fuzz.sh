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
#
# libpng is built from source into the fuzz targets, with their instrumentation, so
# that the fuzzer sees the coverage inside it: the Debian 12 source package libpng1.6
# (its upstream tarball, checked by apt against Debian's signed source index, with
# Debian's patches where they apply) is fetched once into <build>/_deps/libpng and kept
# there, from the package sources the system's apt configuration names. Without
# network the build falls back to the system libpng, with a note.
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

# Unpacks libpng's source into $1 unless it is there; fails (leaving no partial tree)
# when it cannot be had.
fetch_libpng() {
  local dest=$1 dl=$1-download
  [ -f "$dest/png.h" ] && return 0
  mkdir -p "$dl/lists/partial" "$dl/cache/archives/partial" "$dl/src" "$dl/sources.d"
  # The source packages come from where the system's own packages come from.
  : >"$dl/sources.list"
  scripts/apt-source-entries.sh bookworm >"$dl/sources.d/system.sources"
  local apt=(apt-get -q -o Dir::Etc::SourceList="$dl/sources.list" -o Dir::Etc::SourceParts="$dl/sources.d"
             -o Dir::State::Lists="$dl/lists" -o Dir::Cache="$dl/cache")
  if ! ls "$dl"/src/libpng1.6_*.orig.tar.gz >/dev/null 2>&1; then
    command -v apt-get >/dev/null || return 1
    [ -s "$dl/sources.d/system.sources" ] || { echo "fuzz: apt names no Debian 12 package source" >"$dl/fetch.log"; return 1; }
    timeout 300 "${apt[@]}" update >"$dl/fetch.log" 2>&1 || return 1
    # Each file is checked against the signed index as it comes. The newest version
    # first (a security update), else the release's own; the upstream tarball alone
    # is enough, so a missing Debian patch set is no failure.
    local version
    for version in libpng1.6 libpng1.6/bookworm; do
      (cd "$dl/src" && timeout 300 "${apt[@]}" source --download-only "$version") >>"$dl/fetch.log" 2>&1 || true
      ls "$dl"/src/libpng1.6_*.debian.tar.xz >/dev/null 2>&1 && break
    done
  fi
  local orig debian from
  orig=$(ls "$dl"/src/libpng1.6_*.orig.tar.gz 2>/dev/null | sort -V | tail -1)
  debian=$(ls "$dl"/src/libpng1.6_*.debian.tar.xz 2>/dev/null | sort -V | tail -1)
  [ -n "$orig" ] || return 1
  rm -rf "$dest.tmp" && mkdir -p "$dest.tmp"
  tar -xzf "$orig" -C "$dest.tmp" --strip-components=1 || return 1
  from=${orig##*/}
  # patch(1), else git's, kept from looking for a repository above the tree.
  local apply=()
  if command -v patch >/dev/null; then
    apply=(patch -p1 -s -f)
  elif command -v git >/dev/null; then
    apply=(env GIT_CEILING_DIRECTORIES="$(dirname "$dest")" git apply -p1)
  fi
  if [ -n "$debian" ] && [ ${#apply[@]} = 0 ]; then
    echo "fuzz: neither patch nor git found: Debian's libpng patches are left out"
  elif [ -n "$debian" ] && tar -xJf "$debian" -C "$dest.tmp" 2>/dev/null &&
     [ -f "$dest.tmp/debian/patches/series" ]; then
    local p ok=1
    while read -r p _; do
      case "$p" in '' | '#'*) continue ;; esac
      (cd "$dest.tmp" && "${apply[@]}" <"debian/patches/$p") >>"$dl/fetch.log" 2>&1 || { ok=0; break; }
    done <"$dest.tmp/debian/patches/series"
    if [ $ok = 0 ]; then
      echo "fuzz: Debian's libpng patches do not apply; building the upstream source alone"
      rm -rf "$dest.tmp" && mkdir -p "$dest.tmp"
      tar -xzf "$orig" -C "$dest.tmp" --strip-components=1 || return 1
    else
      from="$from with the patches of ${debian##*/}"
    fi
  fi
  rm -rf "$dest" && mv "$dest.tmp" "$dest"
  echo "fuzz: libpng source: $from, in $dest"
}

scripts/setup.sh
build=${LUMO_FUZZ_BUILD_DIR:-build-fuzz}
mkdir -p "$build"
build=$(cd "$build" && pwd)
libpng=$build/_deps/libpng
if ! fetch_libpng "$libpng"; then
  echo "fuzz: NOTE: libpng's source could not be fetched (see $libpng-download/fetch.log);" \
       "the fuzz targets use the system libpng, whose code the fuzzer cannot see"
  libpng=
fi
if [ -n "${LUMO_FUZZ_BUILD_DIR:-}" ]; then
  cmake -DLUMO_FUZZ_LIBPNG_SOURCE="$libpng" "$build"
  cmake --build "$build"
else
  cmake --preset fuzz -DLUMO_FUZZ_LIBPNG_SOURCE="$libpng"
  cmake --build --preset fuzz
fi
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
