#!/usr/bin/env bash
# What the game costs the processor on screens left alone, on a desktop without a
# graphics card: a virtual X screen (Xvfb) with a window manager, the game windowed
# at 800 x 600 and full screen, a player who has progress, each screen measured for
# some seconds (bench/idle_cpu.cpp does the walking and the measuring).
#
#   scripts/idle-cpu.sh [seconds] [screen WxH]    (defaults: 10, 1280x1024)
#
# LUMO_PRESENT=renderer, =surface or =whole chooses how frames are presented (see
# platform/host/sdl/SdlPresent.cpp); unset, the game chooses.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
screen="${2:-1280x1024}"
bench=build/bench/bench_idle_cpu
if [ ! -x "$bench" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target bench_idle_cpu game_data
fi
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "idle-cpu: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

display=""
for n in $(seq 90 130); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || { echo "idle-cpu: no free X display number"; exit 1; }

Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
DISPLAY="$display" openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1

export DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
echo "Xvfb $screen with openbox; share of one core over ${seconds} s per screen"
"$bench" "$seconds" windowed
"$bench" "$seconds" fullscreen | tail -n +2
