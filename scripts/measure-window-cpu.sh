#!/usr/bin/env bash
# Measures what the window costs while it runs: CPU time (user + system, all threads) of the program
# and of the X server, and the program's memory, over a stretch of display time under a virtual X
# server (Xvfb, no GPU). For comparison the same is measured for xscreensaver's 'interference' (a
# plasma pushed through a palette on the CPU) in the same run, when it is installed
# (package xscreensaver-data-extra).
#
# Usage: scripts/measure-window-cpu.sh [--seconds N] [--warmup N] [--fullscreen] [--guest] [GLIMMORA]
#   GLIMMORA  the executable (default: build/release/glimmora)
#   --fullscreen  also measure the default full-screen run on a 1920x1080 screen (with openbox)
#   --guest       also measure the guest, as a screensaver runs it, on a 1920x1080 screen with no
#                 window manager: --root (the root window) and --window-id (a 1920x1080 window of
#                 another program)
#
# Each program gets an X server of its own, so the server's time is that program's alone. The
# default run is `glimmora --windowed` in its 1280x960 window; interference runs in a 1280x960 window too.
set -euo pipefail

seconds=60
warmup=5
fullscreen=0
guest=0
glimmora=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --fullscreen) fullscreen=1; shift ;;
    --guest) guest=1; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) glimmora="$1"; shift ;;
  esac
done
cd "$(dirname "$0")/.."
[ -n "$glimmora" ] || glimmora=build/release/glimmora
[ -x "$glimmora" ] || { echo "no executable at $glimmora (build the release preset first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed (package xvfb)" >&2; exit 1; }

hz=$(getconf CLK_TCK)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# CPU ticks (user + system) of a process, all its threads.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
hwm_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }

# Starts an X server; sets $xpid and $xdisplay.
start_x() {
  local screen="$1"
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xpid=$!
  pids+=("$xpid")
  local n=""
  for _ in $(seq 100); do
    n=$(tr -d '[:space:]' <"$work/display")
    [ -n "$n" ] && break
    sleep 0.1
  done
  [ -n "$n" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  xdisplay=":$n"
}

stop_pid() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# measure NAME SCREEN WM COMMAND...: one row of the table. WM is none, openbox, or window: a window of
# another program covering the screen, whose id replaces @WINDOW@ in COMMAND.
measure() {
  local name="$1" screen="$2" wm="$3"
  shift 3
  start_x "$screen"
  local wmpid=""
  if [ "$wm" = openbox ]; then
    DISPLAY="$xdisplay" openbox >/dev/null 2>&1 &
    wmpid=$!
    pids+=("$wmpid")
    sleep 1
  fi
  local command=("$@")
  if [ "$wm" = window ]; then
    local size=${screen%x*}
    : >"$work/window.id"
    DISPLAY="$xdisplay" python3 tests/e2e/xwindow.py 0 0 "${size%x*}" "${size#*x}" >"$work/window.id" &
    wmpid=$!
    pids+=("$wmpid")
    for _ in $(seq 100); do
      [ -s "$work/window.id" ] && break
      sleep 0.1
    done
    command=("${command[@]/@WINDOW@/$(cat "$work/window.id")}")
  fi
  DISPLAY="$xdisplay" "${command[@]}" >"$work/out.log" 2>&1 </dev/null &
  local pid=$!
  pids+=("$pid")
  sleep "$warmup"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$name ended early:" >&2
    cat "$work/out.log" >&2
    exit 1
  fi
  local c0 x0 c1 x1
  c0=$(ticks "$pid")
  x0=$(ticks "$xpid")
  sleep "$seconds"
  c1=$(ticks "$pid")
  x1=$(ticks "$xpid")
  local rss hwm
  rss=$(rss_kb "$pid")
  hwm=$(hwm_kb "$pid")
  stop_pid "$pid"
  [ -n "$wmpid" ] && stop_pid "$wmpid"
  stop_pid "$xpid"
  awk -v n="$name" -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" -v r="$rss" -v h="$hwm" \
    'BEGIN { printf "| %-44s | %9.2f %% | %9.2f %% | %7.1f MB | %7.1f MB |\n", n, 100*c/(hz*s), 100*x/(hz*s), r/1024, h/1024 }'
}

echo "CPU time (user + system) as a share of one core over ${seconds} s, after ${warmup} s of warm-up."
echo
echo "| program                                      |  its CPU    | X server CPU |   RSS      | peak RSS   |"
echo "|----------------------------------------------|-------------|--------------|------------|------------|"
measure "glimmora --windowed (1280x960 window)" 1600x1200x24 none "$glimmora" --windowed
if [ "$fullscreen" = 1 ]; then
  measure "glimmora full screen (1920x1080, openbox)" 1920x1080x24 openbox "$glimmora"
fi
if [ "$guest" = 1 ]; then
  measure "glimmora --root (1920x1080 root window)" 1920x1080x24 none "$glimmora" --root
  measure "glimmora --window-id (1920x1080 window)" 1920x1080x24 window "$glimmora" --window-id @WINDOW@
fi
hack=""
for dir in /usr/libexec/xscreensaver /usr/lib/xscreensaver; do
  [ -x "$dir/interference" ] && hack="$dir/interference" && break
done
if [ -n "$hack" ]; then
  measure "xscreensaver interference (1280x960 window)" 1600x1200x24 none "$hack" -geometry 1280x960
else
  echo "| interference: not installed (package xscreensaver-data-extra) |"
fi
