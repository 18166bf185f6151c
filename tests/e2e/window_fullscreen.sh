#!/usr/bin/env bash
# The default run with a display: the picture full screen in its 4:3 shape, centred on black; Alt+Enter
# and F11 switch to a window and back; Escape ends the run with the word count as exit status and the
# exit message on standard output.
# Usage: window_fullscreen.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
need openbox
SCREEN=1600x1000x24  # 16:10: the 4:3 picture is 1333x1000 at x = 133, with bars left and right

tests() {
  start_wm || return
  start_glimmora --seed 7 --trace "$work/trace.jsonl" P100000
  window=$(find_window)
  [ -n "$window" ] || { fail "no window appeared: $(cat "$work/err")"; return; }
  wait_for 30 picture_is "$work/full.png" 1333x1000+133+0 100 ||
    fail "full screen: picture at $box with $n colours, expected 1333x1000+133+0 with 100 or more"

  # Alt+Enter: a window of 1280x960 (the picture exactly 4x), not covering the screen.
  xdotool key alt+Return
  wait_for 30 window_size_is "$window" 1280x960 || fail "after Alt+Enter: window of $size, expected 1280x960"
  not_full() {
    screenshot "$work/windowed.png" && box=$(content_box "$work/windowed.png") && [ "${box%%+*}" != "1333x1000" ] &&
      [ "$box" != "1x1+-2+-2" ]
  }
  wait_for 30 not_full || fail "after Alt+Enter: still full screen ($box)"

  # F11: full screen again.
  xdotool key F11
  wait_for 30 picture_is "$work/again.png" 1333x1000+133+0 100 ||
    fail "after F11: picture at $box with $n colours, expected 1333x1000+133+0"

  xdotool key Escape
  wait_exit "$glimmora_pid" 10 || fail "Escape did not end the run"
  [ "$exit_status" -eq 6 ] || fail "exit status $exit_status, expected 6 (the word count)"
  grep -q 'Glimmora version 1.21' "$work/out" || fail "no exit message: $(cat "$work/out")"
  head -n 1 "$work/out" | grep -q '^GlimMora version 1.21' || fail "no banner first: $(head -n 1 "$work/out")"
  [ -s "$work/err" ] && fail "unexpected stderr: $(cat "$work/err")"
  # The host's keys never reach the program: Escape is the only key it read.
  keys=$(python3 -c 'import json,sys; print([e["code"] for e in map(json.loads, open(sys.argv[1])) if e["event"]=="key"])' "$work/trace.jsonl")
  [ "$keys" = "[27]" ] || fail "keys the program read: $keys, expected [27]"
}

window_main "$@"
