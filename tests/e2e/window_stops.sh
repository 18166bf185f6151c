#!/usr/bin/env bash
# The window ends at once on one SIGTERM while its start is blocked (an X server held by another
# client's grab), and a Wayland compositor that never answers costs a bounded wait: the program then
# uses the X display where one is named, or says it cannot use Wayland, with status 69.
# Usage: window_stops.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
SCREEN=1280x1024x24
here="$(cd "$(dirname "$0")" && pwd)"

tests() {
  need python3

  # --- A server grab held by another client at start-up -----------------------------------------------
  spawn grab_pid python3 "$here/xgrab.py" >"$work/grab"
  local started took
  wait_for 30 grep -q grabbed "$work/grab" || fail "the grab helper did not grab the server"
  start_glimmora --windowed
  # Blocked on the server: asleep, with its connection open.
  blocked_on_x() {
    grep -q '^State:.*S (sleeping)' "/proc/$1/status" 2>/dev/null && ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'socket:'
  }
  wait_for 30 blocked_on_x "$glimmora_pid" || fail "--windowed under a grab: the program is not waiting on the X server"
  started=$(date +%s%N)
  kill -TERM "$glimmora_pid"
  wait_exit "$glimmora_pid" 3 || fail "--windowed under a grab: still running 3 s after SIGTERM"
  took=$((($(date +%s%N) - started) / 1000000))
  echo "--windowed under a grab: ended ${took} ms after SIGTERM, status $exit_status" >&2
  [ "$exit_status" -eq 143 ] || fail "--windowed under a grab: status $exit_status, expected 143 (SIGTERM)"
  kill "$grab_pid"
  wait_exit "$grab_pid" 5

  # --- A Wayland socket that accepts and never answers --------------------------------------------------
  # (XDG_RUNTIME_DIR is the harness's private one: the sockets are this script's own.)
  spawn silent_pid python3 -c '
import os, socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(os.path.join(os.environ["XDG_RUNTIME_DIR"], "silent"))
s.listen(8)
print("listening", flush=True)
held = []
while True:
    held.append(s.accept()[0])  # kept open, never read from or written to
' >"$work/silent"
  wait_for 30 grep -q listening "$work/silent" || fail "the silent socket was not made"
  # Only Wayland named: one message, 69, after a bounded wait.
  started=$(date +%s%N)
  timeout 20 env -u DISPLAY WAYLAND_DISPLAY=silent "$glimmora" --windowed </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  took=$((($(date +%s%N) - started) / 1000000))
  echo "a silent Wayland socket alone: status $status after ${took} ms" >&2
  [ "$status" -eq 69 ] || fail "silent Wayland: status $status, expected 69"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "silent Wayland: not one message: $(cat "$work/err")"
  grep -qF 'cannot open the Wayland display silent: the compositor does not answer' "$work/err" ||
    fail "silent Wayland: message '$(cat "$work/err")'"
  # With the X display named too, the window opens there.
  WAYLAND_DISPLAY=silent start_glimmora --windowed
  [ -n "$(find_window)" ] || fail "silent Wayland and DISPLAY: no window on the X display"
  kill -TERM "$glimmora_pid"
  wait_exit "$glimmora_pid" 5 || fail "silent Wayland and DISPLAY: still running after SIGTERM"
  grep -q 'Glimmora version' "$work/out" || fail "silent Wayland and DISPLAY: the run did not end as Escape does"
  # A socket that closes at once: the same, with its own reason.
  kill "$silent_pid"
  wait_exit "$silent_pid" 5
  rm -f "$XDG_RUNTIME_DIR/silent"
  spawn closing_pid python3 -c '
import os, socket
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(os.path.join(os.environ["XDG_RUNTIME_DIR"], "closing"))
s.listen(8)
print("listening", flush=True)
while True:
    s.accept()[0].close()
' >"$work/closing"
  wait_for 30 grep -q listening "$work/closing" || fail "the closing socket was not made"
  timeout 20 env -u DISPLAY WAYLAND_DISPLAY=closing "$glimmora" --windowed </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 69 ] || fail "closing Wayland: status $status, expected 69"
  grep -qF 'cannot open the Wayland display closing: the compositor closed the connection or sent an error' "$work/err" ||
    fail "closing Wayland: message '$(cat "$work/err")'"
}

window_main "$@"
