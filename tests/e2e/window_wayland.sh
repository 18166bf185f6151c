#!/usr/bin/env bash
# The window on Wayland: in a nested compositor (weston on its X11 backend, inside the virtual X
# server) the default run shows the picture full screen, 4:3 and centred, and Escape ends it; on a
# compositor without any input device (weston's headless backend), where SDL 2 would crash in its own
# start-up, no window opens and the program says why, with status 69.
# Usage: window_wayland.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
SCREEN=1280x800x24

# start_weston BACKEND SOCKET ARGS...: a compositor on $XDG_RUNTIME_DIR/SOCKET.
start_weston() {
  local backend=$1 socket=$2
  shift 2
  spawn weston_pid weston --backend="$backend" --socket="$socket" "$@" >"$work/weston-$socket.log" 2>&1
  wait_for 30 eval '[ -S "$XDG_RUNTIME_DIR/$socket" ] || ! kill -0 "$weston_pid" 2>/dev/null'
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && return 0
  fail "weston ($backend) did not start: $(tail -n 3 "$work/weston-$socket.log")"
  return 1
}

# Our own messages on stderr (SDL's Wayland decorations library may add notes of its own).
our_messages() {
  grep '^glimmora:' "$work/err"
}

tests() {
  need weston
  # (XDG_RUNTIME_DIR is the harness's private one: the compositors' sockets are this script's own.)

  # --- Nested: weston's output is a 1024x600 window at the top left of the X screen -----------------
  if start_weston x11-backend.so nested --use-pixman --width=1024 --height=600; then
    rm -f "$work/trace.jsonl"
    # (In a sanitizer build the leak check stays off for this run: SDL's Wayland driver and the
    # libraries it loads (libwayland-client, libdecor, xkbcommon) leave allocations behind when SDL
    # unloads them, and by then their stacks can no longer be told apart from ours.)
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" DISPLAY='' WAYLAND_DISPLAY=nested \
      start_glimmora --seed 7 --trace "$work/trace.jsonl"
    wait_for 60 picture_is "$work/wayland.png" 800x600+112+0 100 ||
      fail "Wayland, full screen: picture at $box with $n colours, expected 800x600+112+0 with 100 or more"
    # Keys come through the compositor.
    xdotool mousemove 500 300
    xdotool key Escape
    wait_exit "$glimmora_pid" 10 || fail "Wayland: Escape did not end the run"
    [ "$exit_status" -eq 5 ] || fail "Wayland: exit status $exit_status, expected 5 (the word count)"
    grep -q 'Glimmora version 1.21' "$work/out" || fail "Wayland: no exit message: $(cat "$work/out")"
    [ -z "$(our_messages)" ] || fail "Wayland: $(our_messages)"
    [ "$(trace_frames "$work/trace.jsonl" key code 27 | wc -l)" -eq 1 ] || fail "Wayland: Escape not read once"
    # The window's app id is the desktop entry's name, so that a desktop shows its name and icon; one
    # given by the user is kept.
    for given in "" my.own.Id; do
      expected=${given:-org.glimmora.Glimmora}
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" DISPLAY='' WAYLAND_DISPLAY=nested \
        WAYLAND_DEBUG=client env ${given:+SDL_VIDEO_WAYLAND_WMCLASS=$given} timeout 30 "$glimmora" --windowed \
        --frames 20 </dev/null >/dev/null 2>"$work/protocol.txt"
      grep -q "set_app_id(\"$expected\")" "$work/protocol.txt" ||
        fail "Wayland: app id not $expected: $(grep -o 'set_app_id([^)]*)' "$work/protocol.txt" | head -n 1)"
    done
    kill "$weston_pid"
  fi

  # --- A compositor with no input devices -----------------------------------------------------------
  if start_weston headless-backend.so headless; then
    local args status
    for args in "--windowed" "P500" "--monitor all"; do
      # shellcheck disable=SC2086  # the words of each case
      env -u DISPLAY WAYLAND_DISPLAY=headless "$glimmora" $args </dev/null >"$work/out" 2>"$work/err"
      status=$?
      [ "$status" -eq 69 ] || fail "no seat, '$args': exit status $status, expected 69"
      [ "$(our_messages | wc -l)" -eq 1 ] || fail "no seat, '$args': expected one message: $(cat "$work/err")"
      our_messages | grep -q 'cannot open the Wayland display headless: it has no input devices (no seat)' ||
        fail "no seat, '$args': message '$(our_messages)'"
      [ -s "$work/out" ] && fail "no seat, '$args': the program started anyway"
    done
    # Asked for by name, the same.
    env -u DISPLAY WAYLAND_DISPLAY=headless SDL_VIDEODRIVER=wayland "$glimmora" --windowed </dev/null \
      >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 69 ] || fail "no seat, SDL_VIDEODRIVER=wayland: exit status $status, expected 69"
    our_messages | grep -q 'no seat' || fail "no seat, SDL_VIDEODRIVER=wayland: message '$(cat "$work/err")'"
  fi
}

window_main "$@"
