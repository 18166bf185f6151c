#!/usr/bin/env bash
# Measures the Windows build under Wine: how evenly the run's clock paces the 70.086 Hz refreshes
# (glimmora_pacing.exe: mean period and jitter over 2,000 refreshes against 14.2682 ms), and the CPU
# time (user + system, all threads) of glimmora.exe full screen on a 1024x768 screen over a stretch of
# display time, for the default sharp scaling and for nearest (the 8-bit DIB stretched by GDI), with
# the CPU of Wine's server and of the X server beside it. Figures from one run; nothing is asserted.
#
# Usage: scripts/measure-windows-pacing.sh [--seconds N] [--warmup N] [--refreshes N] [BUILD-FOLDER]
#   BUILD-FOLDER  the Windows build (default: build/windows, made by `cmake --preset windows`)
set -euo pipefail
. "$(dirname "$0")/../tests/wine/fixed_addresses.bash"

seconds=30
warmup=5
refreshes=2000
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --refreshes) refreshes="$2"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) build="$1"; shift ;;
  esac
done
cd "$(dirname "$0")/.."
[ -n "$build" ] || build=build/windows
[ -f "$build/glimmora.exe" ] || { echo "no glimmora.exe in $build (cmake --preset windows && cmake --build --preset windows)" >&2; exit 1; }
for tool in wine wineserver wineboot Xvfb; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/deps.sh lists the packages)" >&2; exit 1; }
done
cmake --build "$build" --target glimmora_pacing >/dev/null

hz=$(getconf CLK_TCK)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xpid=$!
pids+=("$xpid")
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p  # stays for the script's runs, so that each starts at once
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# No window manager here: unmanaged windows, so that Wine does not wait for one when a window goes.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
# This prefix's server (other programs may run servers of their own).
server_pid=""
for p in $(pgrep wineserver); do
  if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then server_pid=$p; fi
done
[ -n "$server_pid" ] || { echo "cannot find Wine's server for $WINEPREFIX" >&2; exit 1; }

echo "Wine: $(wine --version 2>/dev/null); $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "Pacing of the run's clock over $refreshes refreshes (glimmora_pacing.exe):"
wine "$build/glimmora_pacing.exe" "$refreshes" | sed 's/^/  /'
echo

# measure NAME ARGS...: one row of the table.
measure() {
  local name="$1"
  shift
  wine "$build/glimmora.exe" "$@" >"$work/out.log" 2>&1 </dev/null &
  local pid=$!
  pids+=("$pid")
  sleep "$warmup"
  kill -0 "$pid" 2>/dev/null || { echo "$name ended early: $(cat "$work/out.log")" >&2; exit 1; }
  local c0 x0 s0 c1 x1 s1
  c0=$(ticks "$pid"); x0=$(ticks "$xpid"); s0=$(ticks "$server_pid")
  sleep "$seconds"
  c1=$(ticks "$pid"); x1=$(ticks "$xpid"); s1=$(ticks "$server_pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v n="$name" -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v s=$((s1 - s0)) -v hz="$hz" -v t="$seconds" \
    'BEGIN { printf "| %-36s | %9.2f %% | %9.2f %% | %9.2f %% |\n", n, 100*c/(hz*t), 100*s/(hz*t), 100*x/(hz*t) }'
}

echo "CPU time (user + system) as a share of one core over ${seconds} s, after ${warmup} s of warm-up:"
echo
echo "| glimmora.exe, 1024x768 screen        |  program    | wineserver  |  X server   |"
echo "|--------------------------------------|-------------|-------------|-------------|"
measure "full screen, sharp (default)"
measure "full screen, --scale-mode nearest" --scale-mode nearest
