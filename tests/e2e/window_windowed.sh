#!/usr/bin/env bash
# --windowed: a 1280x960 window showing the picture; the key 1 starts a scene change (seen in the
# trace); --scale-mode changes how the picture is scaled; the GPU renderer shows the same; closing the
# window ends the run as Escape does.
# Usage: window_windowed.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
need openbox
SCREEN=1600x1200x24

tests() {
  start_wm || return

  # --- The window, the key 1, closing ------------------------------------------------------------------
  start_glimmora --windowed --seed 7 --trace "$work/trace.jsonl" P100000
  window=$(find_window)
  [ -n "$window" ] || { fail "no window appeared: $(cat "$work/err")"; return; }
  wait_for 30 picture_is "$work/window.png" 1280x960+0+0 257 "$window"
  size=$(identify -format '%wx%h' "$work/window.png")
  [ "$size" = "1280x960" ] || fail "window of $size, expected 1280x960"
  [ "$box" = "1280x960+0+0" ] || fail "picture at $box, expected to fill the 1280x960 window"
  [ "$n" -gt 256 ] || fail "sharp scaling: $n colours, expected the palette's and mixes between them"

  # Key 1: once the next scene is drawn the picture fades to it, so a dimmed window shows the key read.
  local bright
  bright=$(convert "$work/window.png" -format '%[fx:mean]' info:)
  dimmed() {
    screenshot "$work/dim.png" "$window" || return 1
    awk -v m="$(convert "$work/dim.png" -format '%[fx:mean]' info:)" -v b="$bright" 'BEGIN { exit !(m < b / 2) }'
  }
  xdotool key 1
  wait_for 30 dimmed || fail "key 1: the picture never faded to the next scene"

  # Closing the window as a user does (the window manager's Alt+F4) ends the run as Escape does.
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key alt+F4
  wait_exit "$glimmora_pid" 10 || fail "closing the window did not end the run"
  [ "$exit_status" -eq 7 ] || fail "exit status $exit_status after closing, expected 7 (the word count)"
  grep -q 'Glimmora version 1.21' "$work/out" || fail "no exit message after closing: $(cat "$work/out")"
  [ "$(trace_frames "$work/trace.jsonl" key code 27 | wc -l)" -eq 1 ] || fail "closing did not end the run as Escape does"

  # The key 1 made the next scene due at once: chosen in the frame that read the key.
  key_frame=$(trace_frames "$work/trace.jsonl" key code 49 | head -n 1)
  choice_frame=$(trace_frames "$work/trace.jsonl" choice | head -n 1)
  if [ -z "$key_frame" ]; then
    fail "the program did not read the key 1"
  elif [ "$choice_frame" != "$key_frame" ]; then
    fail "key 1 read in frame $key_frame, but the next scene was chosen in frame '${choice_frame}'"
  fi

  # --- Nearest-neighbour scaling shows nothing but palette colours (the same scene as above, --seed 7) ---
  start_glimmora --windowed --seed 7 --scale-mode nearest
  window=$(find_window)
  if [ -n "$window" ]; then
    # The keys shown over the picture for its first seconds blend with it: wait for them to fade.
    palette_only() { picture_is "$work/nearest.png" 1280x960+0+0 50 "$window" && [ "$n" -le 256 ]; }
    wait_for 30 palette_only || fail "nearest scaling: $n colours, expected the palette's only"
    kill -TERM "$glimmora_pid"
    wait_exit "$glimmora_pid" 10 || fail "SIGTERM did not end the run"
  else
    fail "no window with --scale-mode nearest: $(cat "$work/err")"
  fi

  # --- The GPU renderer (here a software one, chosen by force) shows the same picture -------------------
  # (In a sanitizer build the leak check stays off for this run: Mesa's GL driver leaves allocations
  # behind when it is unloaded, and by then their stacks can no longer be told apart from ours.)
  GLIMMORA_PRESENT=renderer ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" start_glimmora --windowed
  window=$(find_window)
  if [ -n "$window" ]; then
    wait_for 30 picture_is "$work/renderer.png" 1280x960+0+0 100 "$window"
    [ "$box" = "1280x960+0+0" ] && [ "$n" -ge 100 ] || fail "GPU renderer: picture at $box with $n colours"
    xdotool key Escape
    wait_exit "$glimmora_pid" 10 || fail "Escape did not end the run with the GPU renderer"
    [ "$exit_status" -eq 2 ] || fail "exit status $exit_status with the GPU renderer, expected 2"
  else
    fail "no window with the GPU renderer: $(cat "$work/err")"
  fi
}

window_main "$@"
