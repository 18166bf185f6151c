#!/usr/bin/env bash
# The window during a long wait (C8000: eight seconds after every frame): it still follows the window
# manager (a resize lays the picture out anew at once), and SIGTERM, SIGINT and SIGHUP end the run
# promptly and cleanly, as Escape does.
# Usage: window_signals.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
SCREEN=1600x1200x24

tests() {
  start_glimmora --windowed --seed 7 C8000
  window=$(find_window)
  [ -n "$window" ] || { fail "no window appeared: $(cat "$work/err")"; return; }
  # The first frame is drawn; the program is in its eight-second wait.
  wait_for 30 has_colours "$work/first.png" 2 "$window" || fail "no picture in the window ($n colours)"
  # Resized while the program waits: the picture is laid out anew, 4:3 and centred (well before the
  # wait is over).
  xdotool windowsize "$window" 1000 600
  wait_for 6 picture_is "$work/resized.png" 800x600+100+0 1 "$window" ||
    fail "after a resize during a long wait: picture at $box, expected 800x600+100+0"

  started=$(date +%s%N)
  kill -TERM "$glimmora_pid"
  wait_exit "$glimmora_pid" 10 || fail "SIGTERM did not end the run"
  took=$((($(date +%s%N) - started) / 1000000))
  [ "$exit_status" -eq 5 ] || fail "exit status $exit_status after SIGTERM, expected 5 (the word count)"
  [ "$took" -lt 3000 ] || fail "SIGTERM took $took ms to end a run in a long wait"
  grep -q 'Glimmora version 1.21' "$work/out" || fail "no exit message after SIGTERM: $(cat "$work/out")"
  [ -s "$work/err" ] && fail "unexpected stderr after SIGTERM: $(cat "$work/err")"
  [ -z "$(xdotool search --name '^Glimmora$' 2>/dev/null)" ] || fail "a window is left over"

  local signal
  for signal in INT HUP; do
    start_glimmora --windowed C8000 X
    window=$(find_window)
    [ -n "$window" ] || { fail "no window appeared: $(cat "$work/err")"; continue; }
    wait_for 30 has_colours "$work/first.png" 2 "$window" || fail "SIG$signal: no picture in the window ($n colours)"
    kill -"$signal" "$glimmora_pid"
    wait_exit "$glimmora_pid" 10 || fail "SIG$signal did not end the run"
    [ "$exit_status" -eq 4 ] || fail "exit status $exit_status after SIG$signal, expected 4"
    grep -q 'Glimmora version 1.21' "$work/out" || fail "no exit message after SIG$signal"
  done
}

window_main "$@"
