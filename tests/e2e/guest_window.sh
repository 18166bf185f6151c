#!/usr/bin/env bash
# The guest: the picture drawn into a window that another program made (--window-id, -window-id, the
# screensaver's window named by XSCREENSAVER_WINDOW, a virtual root, the root window), 4:3 and centred
# on black, following the window's size; no input asked for on the window; ending quietly with 0, as a
# screensaver expects of its hack (nothing on standard output unless --banner asks for it), and
# promptly, on SIGTERM (in a long wait, at start-up, in a fade), when the window is destroyed, when the
# program that made it is killed, and when the X server goes away; a clear message and status 69 when
# there is no window to draw into.
# Usage: guest_window.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
SCREEN=1600x1000x24
helper="$(cd "$(dirname "$0")" && pwd)/xwindow.py"

# make_window VAR X Y W H [vroot]: a window of another program (its id in VAR, the program in VAR_pid).
make_window() {
  local var=$1
  shift
  : >"$work/$var.id"
  spawn "${var}_pid" python3 "$helper" "$@" >"$work/$var.id"
  wait_for 30 test -s "$work/$var.id"
  printf -v "$var" '%s' "$(cat "$work/$var.id")"
  [ -n "${!var}" ] || fail "the helper made no window"
}

# shown_in PART BOX MIN-COLOURS: the picture is at BOX within a part of the screen (WxH+X+Y), with at
# least MIN-COLOURS colours; the screen in $work/screen.png, what was seen in $box and $n.
shown_in() {
  picture_is "$work/screen.png" "$2" "$3" root "$1"
}

# Waits until PID catches SIGTERM: a signal that comes before the program has set up its handling (in
# the first moments of the process) ends it as the default action does.
wait_catching() {
  catching() {
    local mask
    mask=$(awk '/^SigCgt/ {print $2}' "/proc/$1/status" 2>/dev/null)
    [ -n "$mask" ] && (((16#$mask >> 14) & 1))
  }
  wait_for 30 catching "$1" && return 0
  fail "the program never caught SIGTERM"
  return 1
}

# ends_within PID SECONDS WHAT: the run ends in time, as Escape ends it (the trace's end event, nothing
# on stderr), and quietly: nothing on stdout, or the exit message when the run was started with --banner
# (expect_banner=1); sets $took (ms) and $exit_status.
expect_banner=0
ends_within() {
  local pid=$1 limit=$2 what=$3 started i
  started=$(date +%s%N)
  for i in $(seq $((limit * 100))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  took=$((($(date +%s%N) - started) / 1000000))
  wait_exit "$pid" 1 || fail "$what: still running after $limit s"
  if [ "$expect_banner" = 1 ]; then
    grep -q 'Glimmora version 1.21' "$work/out" || fail "$what: no exit message with --banner: $(cat "$work/out")"
  else
    [ -s "$work/out" ] && fail "$what: printed on standard output: $(head -c 300 "$work/out")"
  fi
  [ -s "$work/err" ] && fail "$what: unexpected stderr: $(cat "$work/err")"
  if [ -s "$work/trace.jsonl" ]; then
    [ -n "$(trace_frames "$work/trace.jsonl" end)" ] || fail "$what: no end event in the trace"
  fi
  echo "$what: ended after $took ms (status $exit_status)"
}

tests() {
  need python3 xwininfo
  # --- Into a window of another program: hex id, one dash ----------------------------------------------
  make_window preview 100 50 800 400
  rm -f "$work/trace.jsonl"
  start_glimmora -window-id "$preview" --trace "$work/trace.jsonl" --seed 7 -banner
  wait_for 30 shown_in 800x400+100+50 533x400+133+0 50 ||
    fail "800x400 window: picture at $box with $n colours, expected 533x400+133+0 with 50 or more"
  # Nothing of the screen outside the window is touched.
  n=$(colours_in "$work/screen.png" 1600x40+0+0)
  [ "$n" -eq 1 ] || fail "the screen above the window changed ($n colours)"
  # Asked for on the window: its structure and exposures only, never keys or the pointer.
  events=$(xwininfo -events -id "$preview" | sed -n '/Someone wants these events:/,/Do not propagate/p')
  echo "$events" | grep -q 'StructureNotify' || fail "no structure events asked for: $events"
  echo "$events" | grep -Eq 'Key|Button|Pointer|Motion|Enter|Leave|Focus' && fail "input asked for: $events"

  # It follows the window's size.
  xdotool windowsize "$preview" 400 600
  wait_for 30 shown_in 400x600+100+50 400x300+0+150 1 ||
    fail "resized to 400x600: picture at $box, expected 400x300+0+150"
  # Taken off the screen and put back (its contents lost): drawn again.
  xdotool windowunmap --sync "$preview"
  unmapped() { screenshot "$work/screen.png" && [ "$(colours_in "$work/screen.png" 400x600+100+50)" -eq 1 ]; }
  wait_for 30 unmapped || fail "unmapping the window did not take the picture off the screen"
  xdotool windowmap --sync "$preview"
  wait_for 30 shown_in 400x600+100+50 400x300+0+150 50 ||
    fail "unmapped and mapped again: picture at $box with $n colours, expected 400x300+0+150 with 50 or more"

  # Destroyed by another client: the run ends as Escape does, within a second.
  xdotool windowclose "$preview"
  expect_banner=1 ends_within "$glimmora_pid" 5 "window destroyed"
  [ "$took" -lt 1500 ] || fail "window destroyed: the run took $took ms to end"
  [ "$exit_status" -eq 0 ] || fail "window destroyed: exit status $exit_status, expected 0 (ended by the screensaver's side)"
  kill "$preview_pid"

  # --- The program that made the window killed: its window goes with it ---------------------------------
  make_window preview 0 0 640 480
  rm -f "$work/trace.jsonl"
  start_glimmora --window-id "$((preview))" --trace "$work/trace.jsonl" --seed 7
  wait_for 30 shown_in 640x480+0+0 640x480+0+0 1 || fail "640x480 window (decimal id): picture at $box"
  kill -KILL "$preview_pid"
  wait "$preview_pid" 2>/dev/null
  ends_within "$glimmora_pid" 5 "window's program killed"
  [ "$took" -lt 1500 ] || fail "window's program killed: the run took $took ms to end"
  [ "$exit_status" -eq 0 ] || fail "window's program killed: exit status $exit_status, expected 0"

  # --- --root: the screensaver's window, else the virtual root, else the root -------------------------
  make_window saver 200 100 1000 800
  rm -f "$work/trace.jsonl"
  XSCREENSAVER_WINDOW=$saver start_glimmora --root --seed 7
  wait_for 30 shown_in 1000x800+200+100 1000x750+0+25 1 ||
    fail "XSCREENSAVER_WINDOW: picture at $box, expected 1000x750+0+25"
  kill -TERM "$glimmora_pid"
  ends_within "$glimmora_pid" 5 "SIGTERM"
  [ "$exit_status" -eq 0 ] || fail "SIGTERM: exit status $exit_status, expected 0"
  kill "$saver_pid"
  wait "$saver_pid" 2>/dev/null

  make_window vroot 300 200 640 400 vroot
  start_glimmora -root --seed 7
  wait_for 30 shown_in 640x400+300+200 533x400+53+0 1 || fail "virtual root: picture at $box, expected 533x400+53+0"
  kill -TERM "$glimmora_pid"
  ends_within "$glimmora_pid" 5 "SIGTERM, virtual root"
  kill "$vroot_pid"
  wait "$vroot_pid" 2>/dev/null

  start_glimmora --root --scale-mode nearest --seed 7
  wait_for 30 shown_in 1600x1000+0+0 1333x1000+133+0 50 || fail "root window: picture at $box, expected 1333x1000+133+0"
  [ "$n" -le 256 ] && [ "$n" -ge 50 ] || fail "root window, nearest scaling: $n colours, expected the palette's only"

  # --- SIGTERM ends the run promptly whatever it is doing ---------------------------------------------
  # (Measured and shown; the bound only catches a run that does not end.)
  kill -TERM "$glimmora_pid"
  ends_within "$glimmora_pid" 5 "SIGTERM, root window"
  local args delay
  for args in ":0" "C8000:2" "P10 C200:6"; do
    delay=${args##*:}
    args=${args%:*}
    rm -f "$work/trace.jsonl"
    # shellcheck disable=SC2086  # the program's words
    start_glimmora --root --trace "$work/trace.jsonl" $args
    # At once (as soon as signals are caught): the window is being found, the first scene drawn. C8000
    # at 2 s: in an eight-second wait. P10 C200 at 6 s: in the fade out (64 steps of 200 ms), after the
    # 200 rows of the next scene (one a frame, with no wait).
    wait_catching "$glimmora_pid"
    sleep "$delay"
    kill -TERM "$glimmora_pid"
    ends_within "$glimmora_pid" 5 "SIGTERM after ${delay} s, words '$args'"
  done
  # The last run was asked to end in a fade: Escape was read in the frame of the page switch.
  [ "$(trace_frames "$work/trace.jsonl" key code 27)" = "$(trace_frames "$work/trace.jsonl" switch)" ] ||
    fail "SIGTERM in a fade: Escape read in frame $(trace_frames "$work/trace.jsonl" key code 27), the switch in frame $(trace_frames "$work/trace.jsonl" switch)"

  # --- The X server goes away --------------------------------------------------------------------------
  start_x xpid 800x600x24 || { fail "a second X server did not start"; return; }
  other=$x_display
  rm -f "$work/trace.jsonl"
  DISPLAY=$other start_glimmora --root --trace "$work/trace.jsonl"
  DISPLAY=$other wait_for 30 has_colours "$work/other.png" 2 || fail "X server gone: nothing drawn before ($n colours)"
  kill "$xpid"
  ends_within "$glimmora_pid" 5 "X server gone"
  [ "$exit_status" -eq 0 ] || fail "X server gone: exit status $exit_status, expected 0"

  # --- Nothing to draw into: one clear message ------------------------------------------------------
  local expect envs words
  while IFS='|' read -r expect envs words; do
    # shellcheck disable=SC2086  # the environment and the words of each case
    env $envs "$glimmora" $words </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 69 ] || fail "[$envs $words]: exit status $status, expected 69"
    grep -qF "glimmora: $expect" "$work/err" || fail "[$envs $words]: message '$(cat "$work/err")', expected '$expect'"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "[$envs $words]: not one line on stderr: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "[$envs $words]: the program started anyway"
  done <<'CASES'
cannot draw into window 0x1fffff0: there is no such window on the display| |--window-id 0x1fffff0
cannot draw into the screensaver's window: XSCREENSAVER_WINDOW is 'zz', not a window id|XSCREENSAVER_WINDOW=zz|--root
cannot draw into a window: cannot open the display :9876|DISPLAY=:9876|-root
cannot draw into a window: no display: DISPLAY is not set|-u DISPLAY|--root
CASES
}

window_main "$@"
