#!/usr/bin/env bash
# The window on a bare X server (a kiosk, `xinit glimmora`): full screen covers the whole screen with
# the 4:3 picture centred on black, keys reach the program, Alt+Enter gives a window and back. And the
# window taken away from outside, with and without a window manager: destroyed by another client,
# its client killed (xkill), the X server gone. Each ends the run as closing the window does: the exit
# message, the trace's end event, the word count as exit status, nothing on stderr.
# Usage: window_bare.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
SCREEN=1920x1080x24  # the 4:3 picture is 1440x1080 at x = 240

# ends_as_closed WHAT WORDS: the run ended within ten seconds as closing the window ends it.
ends_as_closed() {
  local what=$1 words=$2
  wait_exit "$glimmora_pid" 10 || fail "$what: the run did not end"
  [ "$exit_status" -eq "$words" ] || fail "$what: exit status $exit_status, expected $words (the word count)"
  grep -q 'Glimmora version 1.21' "$work/out" || fail "$what: no exit message: $(cat "$work/out")"
  [ -s "$work/err" ] && fail "$what: unexpected stderr: $(cat "$work/err")"
  [ "$(trace_frames "$work/trace.jsonl" end | wc -l)" -eq 1 ] || fail "$what: no end event in the trace"
}

tests() {
  need xkill
  # --- Full screen with nobody to ask for it -----------------------------------------------------------
  # (P100000: one scene all along, so that every look sees it whole, never in a fade.)
  start_glimmora --seed 7 --trace "$work/trace.jsonl" P100000
  window=$(find_window)
  [ -n "$window" ] || { fail "no window appeared: $(cat "$work/err")"; return; }
  wait_for 30 picture_is "$work/full.png" 1440x1080+240+0 100 ||
    fail "bare server, full screen: picture at $box with $n colours, expected 1440x1080+240+0 with 100 or more"
  xdotool key alt+Return
  wait_for 30 window_size_is "$window" 1280x960 ||
    fail "bare server, after Alt+Enter: window of $size, expected 1280x960"
  xdotool key F11
  wait_for 30 picture_is "$work/again.png" 1440x1080+240+0 100 ||
    fail "bare server, after F11: picture at $box with $n colours, expected 1440x1080+240+0"
  # Keys reach the program wherever the pointer is.
  xdotool mousemove 5 5
  xdotool key 1
  xdotool key Escape
  ends_as_closed "Escape on a bare server" 6
  [ -n "$(trace_frames "$work/trace.jsonl" key code 49)" ] || fail "bare server: the key 1 did not reach the program"

  # --- The window taken away from outside ----------------------------------------------------------
  local wm how
  for wm in none openbox; do
    if [ "$wm" = openbox ]; then
      need openbox
      start_wm || return
    fi
    for how in windowclose xkill; do
      rm -f "$work/trace.jsonl"
      start_glimmora --windowed --trace "$work/trace.jsonl"
      window=$(find_window)
      [ -n "$window" ] || { fail "no window appeared: $(cat "$work/err")"; continue; }
      # Taken away once the run is under way (its picture shown).
      wait_for 30 has_colours "$work/shown.png" 50 "$window" || fail "$how ($wm): no picture in the window ($n colours)"
      if [ "$how" = windowclose ]; then
        xdotool windowclose "$window"
      else
        xkill -id "$window" >/dev/null
      fi
      ends_as_closed "$how ($wm)" 4
    done
  done

  # The X server goes away (its own, so that this script keeps its own).
  start_x xpid 1024x768x24 || { fail "a second X server did not start"; return; }
  rm -f "$work/trace.jsonl"
  DISPLAY=$x_display start_glimmora P1000 --trace "$work/trace.jsonl"
  DISPLAY=$x_display find_window >/dev/null
  DISPLAY=$x_display wait_for 30 has_colours "$work/other.png" 50 || fail "X server gone: no picture before ($n colours)"
  kill "$xpid"
  ends_as_closed "X server gone" 4
}

window_main "$@"
