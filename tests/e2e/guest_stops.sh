#!/usr/bin/env bash
# The guest ends at once on the one SIGTERM a screensaver sends, whatever it is waiting for: an X
# server held by another client's grab at start-up, or the drawing of a picture for a very large
# window. Messages about the window it is given say what is wrong and stay valid text.
# Usage: guest_stops.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
SCREEN=1600x1000x24
here="$(cd "$(dirname "$0")" && pwd)"

# sigterm_ends PID LIMIT-S WHAT: sends one SIGTERM and waits (bounded) for the end; $took in ms.
sigterm_ends() {
  local pid=$1 limit=$2 what=$3 started
  started=$(date +%s%N)
  kill -TERM "$pid"
  wait_exit "$pid" "$limit" || fail "$what: still running $limit s after SIGTERM"
  took=$((($(date +%s%N) - started) / 1000000))
  echo "$what: ended ${took} ms after SIGTERM, status $exit_status" >&2
}

# blocked_on_x PID: the process is blocked (asleep) with its X connection open.
blocked_on_x() {
  grep -q '^State:.*S (sleeping)' "/proc/$1/status" 2>/dev/null && ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'socket:'
}

tests() {
  need python3 xwininfo iconv

  # --- A server grab held by another client at start-up -----------------------------------------------
  local mode root_id
  root_id=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for mode in --root "--window-id root"; do
    spawn grab_pid python3 "$here/xgrab.py" >"$work/grab"
    wait_for 30 grep -q grabbed "$work/grab" || fail "the grab helper did not grab the server"
    local args=$mode
    [ "$mode" = "--window-id root" ] && args="--window-id $root_id"
    # shellcheck disable=SC2086  # the words of the case
    start_glimmora $args --trace "$work/trace.jsonl"
    wait_for 30 blocked_on_x "$glimmora_pid" || fail "$mode under a grab: the program is not waiting on the X server"
    sigterm_ends "$glimmora_pid" 3 "$mode under a grab"
    [ "$exit_status" -eq 143 ] || fail "$mode under a grab: status $exit_status, expected 143 (SIGTERM)"
    [ -e "$work/trace.jsonl" ] && fail "$mode under a grab: a trace was left"
    ls -A "$work" | grep -q '^\.trace' && fail "$mode under a grab: a hidden trace was left"
    kill "$grab_pid"
    wait_exit "$grab_pid" 5
  done

  # --- A very large window: drawn in bands, in little memory, and left between two bands ----------------
  # The window is placed so that the top of the picture is on the screen (below its black bar).
  local size=32767
  make_big_window "$size"
  start_glimmora --window-id "$big"
  wait_for 60 has_colours "$work/big.png" 8 || fail "${size}x$size: the picture was never drawn ($n colours)"
  local rss
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$glimmora_pid/status")
  echo "a ${size}x$size window: ${rss} kB resident while drawing" >&2
  [ "$rss" -lt 200000 ] || fail "a ${size}x$size window: ${rss} kB resident"
  sigterm_ends "$glimmora_pid" 5 "a ${size}x$size window"
  [ "$took" -lt 1500 ] || fail "a ${size}x$size window: ${took} ms to end on SIGTERM"
  [ "$exit_status" -eq 0 ] || fail "a ${size}x$size window: status $exit_status after SIGTERM, expected 0 (a screensaver's end)"
  kill "$big_pid"
  wait_exit "$big_pid" 5

  # --- Messages about the window ----------------------------------------------------------------------
  # Bytes that are not UTF-8 in XSCREENSAVER_WINDOW are escaped, as control characters are.
  XSCREENSAVER_WINDOW=$'0x\xff\xfe\x1b[2J' "$glimmora" --root </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 69 ] || fail "XSCREENSAVER_WINDOW not UTF-8: status $status, expected 69"
  iconv -f UTF-8 -t UTF-8 "$work/err" >/dev/null 2>&1 || fail "XSCREENSAVER_WINDOW not UTF-8: stderr is not UTF-8"
  grep -qF "XSCREENSAVER_WINDOW is '0x\\xff\\xfe\\x1b[2J', not a window id" "$work/err" ||
    fail "XSCREENSAVER_WINDOW not UTF-8: message '$(cat -v "$work/err")'"
  # A DirectColor screen: the message says what is wrong with the window.
  local display=$DISPLAY
  start_x direct_pid 640x480x24 -cc 5 || fail "no X server with a DirectColor visual"
  DISPLAY=$x_display "$glimmora" --root </dev/null >"$work/out" 2>"$work/err"
  status=$?
  export DISPLAY=$display
  [ "$status" -eq 69 ] || fail "DirectColor root window: status $status, expected 69"
  grep -qF 'cannot draw into the root window: its visual is DirectColor (depth 24), whose colours go through a colour map' "$work/err" ||
    fail "DirectColor root window: message '$(cat "$work/err")'"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "DirectColor root window: not one line: $(cat "$work/err")"
}

# make_big_window SIZE: a SIZExSIZE window of another program, the top of its picture at the top of the
# screen (its id in $big).
make_big_window() {
  : >"$work/big.id"
  spawn big_pid python3 "$here/xwindow.py" 0 "-$((($1 - $1 * 3 / 4) / 2 + 10))" "$1" "$1" >"$work/big.id"
  wait_for 30 test -s "$work/big.id"
  big=$(cat "$work/big.id")
  [ -n "$big" ] || fail "the helper made no ${1}x$1 window"
}

window_main "$@"
