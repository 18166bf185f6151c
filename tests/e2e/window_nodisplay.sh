#!/usr/bin/env bash
# Without a display the program never runs invisibly: with no terminal either it stops with one clear
# message and a non-zero status, saying why no window opens where a display is named, and a window
# asked for by --windowed says why it cannot be opened.
# Usage: window_nodisplay.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
e2e_init "$@"

# check NAME EXPECTED-STATUS PATTERN ENV-ASSIGNMENTS... -- ARGS...
check() {
  local name=$1 expected=$2 pattern=$3
  shift 3
  local envs=()
  while [ "$1" != "--" ]; do
    envs+=("$1")
    shift
  done
  shift
  timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${envs[@]}" "$glimmora" "$@" \
    </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected"
  grep -Eq "$pattern" "$work/err" || fail "$name: message '$(cat "$work/err")' does not match '$pattern'"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: expected one line on stderr, got: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$name: the program started anyway: $(cat "$work/out")"
}

check "no display, no terminal" 69 '^glimmora: no display and no terminal' -- P500
check "--windowed, no display" 69 '^glimmora: cannot open a window: no display: neither DISPLAY nor WAYLAND_DISPLAY' \
  -- --windowed
check "--windowed, a display that is not there" 69 "^glimmora: cannot open a window: cannot open the display :9876" \
  DISPLAY=:9876 -- --windowed
# Named but absent: SDL would fall back to a driver that shows nothing; the terminal is not there
# either: the message says why no window opens.
check "a display that is not there, no terminal" 69 \
  '^glimmora: cannot open a window \(cannot open the display :9876 .*\) and there is no terminal; use --windowed' \
  DISPLAY=:9876 --

e2e_finish
