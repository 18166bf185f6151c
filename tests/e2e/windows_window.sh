#!/usr/bin/env bash
# The Windows build's window under Wine: full screen by default, the picture in its 4:3 shape centred
# on black; F11 and Alt+Enter switch to a window of 1280x960 and back; the key 1 reaches the program;
# Escape ends the run with the word count as exit status and leaves no process; --windowed opens a
# window of 1280x960; closing the window ends the run as Escape does.
# Usage: windows_window.sh WINDOWS-PROGRAMS-FOLDER
set -uo pipefail
. "$(dirname "$0")/../wine/fixed_addresses.bash"
. "$(dirname "$0")/harness.bash"
. "$(dirname "$0")/windows.bash"
need Xvfb xdotool xprop convert import python3 openbox
SCREEN=1600x1000x24  # 16:10: the 4:3 picture is 1333x1000 at x = 133, with bars left and right

# start_exe ARGS...: glimmora.exe under Wine, its output in $work/out and $work/err.
start_exe() {
  spawn glimmora_pid wine "$glimmora" "$@" >"$work/out" 2>"$work/err" </dev/null
}

# The processes of the program left in this script's Wine prefix (Wine's own, such as its desktop
# process, stay until its server ends; other scripts' programs are not looked at).
left() {
  local p
  for p in $(pgrep -x "$(basename "$glimmora" | cut -c1-15)"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
none_left() { [ -z "$(left)" ]; }

keys_read() {
  python3 -c 'import json,sys; print([e["code"] for e in map(json.loads, open(sys.argv[1])) if e["event"]=="key"])' "$1"
}

tests() {
  start_wm || return
  # With a window manager, as on a desktop: Wine's windows managed by it (the test prefix has them
  # unmanaged, for scripts without one).
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d Y /f >/dev/null 2>&1 ||
    { fail "cannot have Wine's windows managed"; return; }

  # --- The window thread's unit tests, which need a desktop (skipped where the unit tests run) ----------
  if [ -f "$bindir/tests/glimmora_tests.exe" ]; then
    wine "$bindir/tests/glimmora_tests.exe" --gtest_filter='GdiDisplay.*' >"$work/unit.log" 2>&1 ||
      fail "the window thread's unit tests failed: $(grep -E 'Failure|FAILED' "$work/unit.log" | head -n 5)"
    grep -q 'SKIPPED' "$work/unit.log" && fail "the window thread's unit tests were skipped: $(grep -A1 Skipped "$work/unit.log")"
    grep -q '^\[  PASSED  \] 2 tests' "$work/unit.log" || fail "the window thread's unit tests: $(tail -n 3 "$work/unit.log")"
  fi

  # --- Full screen, F11 and Alt+Enter, the key 1, Escape -------------------------------------------------
  start_exe --seed 7 --trace "$(winepath -w "$work/trace.jsonl" 2>/dev/null)" P100000
  window=$(find_window)
  [ -n "$window" ] || { fail "no window appeared: $(cat "$work/err")"; return; }
  wait_for 60 picture_is "$work/full.png" 1333x1000+133+0 100 ||
    fail "full screen: picture at $box with $n colours, expected 1333x1000+133+0 with 100 or more"

  # F11: a window of 1280x960 (the picture exactly 4x), not covering the screen.
  xdotool key F11
  wait_for 30 window_size_is "$window" 1280x960 || fail "after F11: window of $size, expected 1280x960"
  not_full() {
    screenshot "$work/windowed.png" && box=$(content_box "$work/windowed.png") && [ "${box%%+*}" != "1333x1000" ] &&
      [ "$box" != "1x1+-2+-2" ]
  }
  wait_for 30 not_full || fail "after F11: still full screen ($box)"
  # Going back to a window maps it anew: the window manager hands it the focus in its own time, and a
  # key typed before that goes elsewhere.
  focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
  focused || xdotool windowactivate "$window" >/dev/null 2>&1
  wait_for 30 focused || fail "after F11: the window never had the focus (it is on $(xdotool getwindowfocus))"
  xdotool key alt+Return
  wait_for 30 picture_is "$work/again.png" 1333x1000+133+0 100 ||
    fail "after Alt+Enter: picture at $box with $n colours, expected 1333x1000+133+0"

  # Key 1: once the next scene is drawn the picture fades to it, so a dimmed screen shows the key read.
  local bright
  bright=$(convert "$work/again.png" -format '%[fx:mean]' info:)
  dimmed() {
    screenshot "$work/dim.png" || return 1
    awk -v m="$(convert "$work/dim.png" -format '%[fx:mean]' info:)" -v b="$bright" 'BEGIN { exit !(m < b / 2) }'
  }
  xdotool key 1
  wait_for 30 dimmed || fail "key 1: the picture never faded to the next scene"

  xdotool key Escape
  wait_exit "$glimmora_pid" 20 || fail "Escape did not end the run"
  [ "$exit_status" -eq 6 ] || fail "exit status $exit_status, expected 6 (the word count)"
  grep -q 'Glimmora version 1.21' "$work/out" || fail "no exit message: $(cat "$work/out")"
  wait_for 20 none_left || fail "a process of the program is left: $(left)"
  keys=$(keys_read "$work/trace.jsonl")
  [ "$keys" = "[49, 27]" ] || fail "keys the program read: $keys, expected [49, 27] (F11 and Alt+Enter are the window's)"

  # --- --windowed: a window of 1280x960; closing it ends the run as Escape does ---------------------------
  start_exe --windowed --trace "$(winepath -w "$work/closed.jsonl" 2>/dev/null)"
  window=$(find_window)
  [ -n "$window" ] || { fail "no window with --windowed: $(cat "$work/err")"; return; }
  wait_for 30 picture_is "$work/window.png" 1280x960+0+0 100 "$window" ||
    fail "--windowed: picture at $box with $n colours in a window of $(window_size "$window"), expected 1280x960+0+0"
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key alt+F4
  wait_exit "$glimmora_pid" 20 || fail "closing the window did not end the run"
  [ "$exit_status" -eq 4 ] || fail "exit status $exit_status after closing, expected 4 (the word count)"
  [ "$(keys_read "$work/closed.jsonl")" = "[27]" ] || fail "closing did not end the run as Escape does"
  wait_for 20 none_left || fail "a process of the program is left after closing"
}

windows_init "$@"
start_x xvfb_pid "$SCREEN" || exit 1
export DISPLAY=$x_display
unset WAYLAND_DISPLAY XAUTHORITY
tests
e2e_finish
