#!/usr/bin/env bash
# glimmora.scr under Wine and a private X server, as Windows starts it:
#   /c        the settings dialog appears; values typed into it land in the registry (a wrong one is
#             refused and stores nothing); Cancel stores nothing
#   /s        the picture over the whole screen, 4:3 and centred on black, with the registry's P and C
#             (its trace shows them, and the scene choices fall where P puts them); a mouse move of
#             20 pixels, a key and a click each end it within 500 ms, with status 0 and no process left
#   /p HWND   a child window in a window of another process, following its size, ending when that
#             window is destroyed;
#             the picture of the preview in a window of the same process (Wine does not show what one
#             process draws into another's window)
#   errors    a command line it does not know, a window that does not exist: a message, no run
# Screenshots are copied to $E2E_SHOTS when it names a folder (to look at them).
# Usage: windows_scr.sh FOLDER-OF-THE-WINDOWS-PROGRAMS [NATIVE-GLIMMORA]
set -uo pipefail
. "$(dirname "$0")/../wine/fixed_addresses.bash"
. "$(dirname "$0")/harness.bash"
need wine wineserver winepath
SCREEN=1280x800x24  # 16:10: the 4:3 picture is 1067x800 at x = 106, black bars left and right
here=$(cd "$(dirname "$0")" && pwd)

# The Wine prefix of this script (a copy of the build's, when there is one), with a wineserver that
# stays for the script's runs; stopped, with anything left in it, at the end.
end_wine() { [ -n "${WINEPREFIX:-}" ] && bash "$here/../wine/prefix.sh" stop "$WINEPREFIX"; }
E2E_CLEANUP_HOOKS=end_wine

# keep NAME: a screenshot of the script's, for a person to look at.
keep() { [ -n "${E2E_SHOTS:-}" ] && mkdir -p "$E2E_SHOTS" && cp "$work/$1" "$E2E_SHOTS/$1"; return 0; }

# start_scr ARGS...: glimmora.scr under Wine, its output in $work/out and $work/err.
start_scr() {
  spawn scr_pid wine "$scr" "$@" >"$work/out" 2>"$work/err" </dev/null
}
# No process of the screensaver or of the stand-in is left (Wine's own may stay).
none_left() { ! pgrep -f 'glimmora\.scr|preview_parent\.exe' >/dev/null; }

# ends_within PID MS WHAT: the process ends within MS milliseconds of now (checked to 10 s, so that a
# slow end is told apart from none) with status 0; its time in $took.
ends_within() {
  local pid=$1 limit=$2 what=$3 started
  started=$(date +%s%N)
  wait_for 10 ended "$pid"
  took=$((($(date +%s%N) - started) / 1000000))
  if ! wait_exit "$pid" 1; then
    fail "$what: still running after 10 s"
    return 1
  fi
  echo "$what: ended after $took ms, status $exit_status"
  [ "$took" -le "$limit" ] || fail "$what: ended after $took ms, expected within $limit ms"
  [ "$exit_status" -eq 0 ] || fail "$what: exit status $exit_status, expected 0: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "$what: unexpected stderr: $(cat "$work/err")"
  wait_for 20 eval '! pgrep -f "glimmora\.scr" >/dev/null' || fail "$what: a process is left: $(pgrep -af 'glimmora\.scr')"
}

# The value NAME in HKCU\Software\Glimmora as `reg query` shows it (0x64, smooth ...), empty when none.
stored() {
  wine reg query 'HKCU\Software\Glimmora' /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {print $3}'
}

settings_window() { xdotool search --onlyvisible --name '^Glimmora settings$' 2>/dev/null | head -n 1; }
dialog_gone() { [ -z "$(settings_window)" ]; }

# type_settings P C: into the dialog's fields (the first one has the focus, its text selected), the
# scale mode one down the list (smooth, after sharp), then Enter for OK.
type_settings() {
  xdotool type --delay 20 "$1"
  xdotool key Tab
  xdotool type --delay 20 "$2"
  xdotool key Tab Down Return
}

# with_input IN OUT COMMAND...: COMMAND with its standard input from IN, its output to OUT.
with_input() {
  local in=$1 out=$2
  shift 2
  exec "$@" <"$in" >"$out" 2>&1
}

# start_parent NAME [--self]: the stand-in for the settings' preview window, its pid in NAME_pid, its
# output in $work/NAME.out, its window in $parent_window; a line written to descriptor 8 reaches it,
# and it ends when descriptor 8 is closed.
start_parent() {
  local name=$1
  shift
  rm -f "$work/$name.ctl"
  mkfifo "$work/$name.ctl"
  # The background process opens the pipe (an open for reading waits for the writer, this shell).
  spawn "${name}_pid" with_input "$work/$name.ctl" "$work/$name.out" wine "$parent" "$@"
  exec 8>"$work/$name.ctl"
  parent_window=""
  wait_for 30 grep -q '^window ' "$work/$name.out" || { fail "the stand-in's window did not appear"; return 1; }
  parent_window=$(awk '/^window /{print $2}' "$work/$name.out" | tr -d '\r')
}

# The scene choices of the first FRAMES frames of a run with the program's words WORDS... (the
# headless run of glimmora.exe, the same program with no screen).
choices_of() {
  local frames=$1
  shift
  rm -f "$work/oracle.jsonl"
  # Its status is its word count.
  wine "$exe" --headless --frames "$frames" --trace "$(winepath -w "$work/oracle.jsonl")" "$@" \
    >/dev/null 2>"$work/oracle.err" </dev/null
  [ -s "$work/oracle.jsonl" ] || { fail "the headless run wrote no trace: $(cat "$work/oracle.err")"; return; }
  trace_frames "$work/oracle.jsonl" choice | tr '\n' ' '
}

# A full-screen run shows the picture (not ended by the mouse message that comes with its window).
full_screen_shown() {
  start_scr /s
  wait_for 60 picture_is "$work/$1" 1067x800+106+0 100 || {
    fail "/s: picture at $box with $n colours, expected 1067x800+106+0 with 100 or more: $(cat "$work/err")"
    return 1
  }
}

tests() {
  local folder=$glimmora
  [ -d "$folder" ] || folder=$(dirname "$glimmora")
  scr=$folder/glimmora.scr
  exe=$folder/glimmora.exe
  parent=$folder/tests/windows/preview_parent.exe
  local f
  for f in "$scr" "$exe" "$parent"; do [ -f "$f" ] || { fail "no $f: build the windows preset"; return; }; done
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  bash "$here/../wine/prefix.sh" start "$WINEPREFIX" || { fail "cannot start Wine"; return; }
  # The pointer in the middle, where it stays until a check moves it.
  xdotool mousemove 640 400

  # --- Errors: a message on stderr, no run --------------------------------------------------------------
  start_scr /x
  wait_exit "$scr_pid" 30 || fail "/x: still running"
  [ "$exit_status" -eq 64 ] || fail "/x: exit status $exit_status, expected 64"
  grep -q "unknown command line '/x'; use /s" "$work/err" || fail "/x: message: $(cat "$work/err")"
  start_scr /p 12345678
  wait_exit "$scr_pid" 30 || fail "/p with no such window: still running"
  [ "$exit_status" -eq 69 ] || fail "/p with no such window: exit status $exit_status, expected 69"
  grep -q "no window 12345678" "$work/err" || fail "/p with no such window: message: $(cat "$work/err")"

  # --- /c: the dialog, what it stores -------------------------------------------------------------------
  start_scr /c
  wait_for 30 eval 'dialog=$(settings_window); [ -n "$dialog" ]' || { fail "/c: no dialog appeared"; return; }
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  screenshot "$work/dialog.png" && keep dialog.png
  # A wrong value (no frames per scene) is refused: the dialog stays, a message says why, nothing stored.
  xdotool type --delay 20 0
  xdotool key Return
  wait_for 30 eval '[ "$(xdotool search --onlyvisible --name "^Glimmora settings$" | wc -l)" -ge 2 ]' ||
    fail "/c: no message about frames per scene 0"
  [ -z "$(stored SceneFrames)" ] || fail "/c: a refused value was stored: $(stored SceneFrames)"
  xdotool key Return  # closes the message; the field has the focus again, its text selected
  wait_for 30 eval '[ "$(xdotool search --onlyvisible --name "^Glimmora settings$" | wc -l)" -eq 1 ]' ||
    fail "/c: the message did not go"
  dialog=$(settings_window)
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key ctrl+a  # the whole field, whatever the message left selected
  type_settings 100 50
  wait_exit "$scr_pid" 30 || fail "/c: OK did not end the dialog"
  [ "$exit_status" -eq 0 ] || fail "/c: exit status $exit_status, expected 0: $(cat "$work/err")"
  [ "$(stored SceneFrames)" = 0x64 ] || fail "/c: SceneFrames stored as '$(stored SceneFrames)', expected 0x64"
  [ "$(stored FrameWait)" = 0x32 ] || fail "/c: FrameWait stored as '$(stored FrameWait)', expected 0x32"
  [ "$(stored ScaleMode)" = smooth ] || fail "/c: ScaleMode stored as '$(stored ScaleMode)', expected smooth"
  # /c:HWND, owned by a window that is there; typing then Cancel (Escape) stores nothing.
  start_parent owner || return
  local owner=$parent_window
  start_scr "/C:$owner"
  wait_for 30 eval 'dialog=$(settings_window); [ -n "$dialog" ]' || fail "/C:$owner: no dialog appeared"
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool type --delay 20 777
  xdotool key Escape
  wait_exit "$scr_pid" 30 || fail "/C:$owner: Escape did not end the dialog"
  [ "$(stored SceneFrames)" = 0x64 ] || fail "/C:$owner: Cancel stored SceneFrames '$(stored SceneFrames)'"
  exec 8>&-
  wait_exit "$owner_pid" 30 || fail "the owner window's program did not end"

  # --- /s: the picture, the registry's settings, what ends it -------------------------------------------
  export GLIMMORA_SCR_TRACE
  GLIMMORA_SCR_TRACE=$(winepath -w "$work/s.jsonl")
  full_screen_shown screen.png && keep screen.png
  # The first choice comes at frame 20 with P100 (1000 with no P): wait for the trace to show one.
  wait_for 60 eval '[ -n "$(trace_frames "$work/s.jsonl.part" choice 2>/dev/null)" ]' ||
    fail "/s: no scene choice in the trace within 60 s"
  xdotool mousemove_relative 20 0
  ends_within "$scr_pid" 500 "/s, the mouse moved 20 pixels"
  unset GLIMMORA_SCR_TRACE
  local words want got
  words=$(python3 -c 'import json,sys; print(" ".join(json.loads(open(sys.argv[1]).readline())["words"]))' "$work/s.jsonl")
  [ "$words" = "glimmora P100 C50" ] || fail "/s: the run's words were '$words', expected 'glimmora P100 C50'"
  want=$(choices_of 30 P100 C50)
  got=$(tail -n +2 "$work/s.jsonl" >"$work/s-run.jsonl" && trace_frames "$work/s-run.jsonl" choice | head -n 1)
  [ -n "$want" ] && [ "${want%% *}" = "$got" ] ||
    fail "/s: first scene choice at frame '$got', expected '${want%% *}' as in a headless run with P100"
  [ -n "$(trace_frames "$work/s-run.jsonl" end)" ] || fail "/s: the run did not end as Escape ends it"

  xdotool mousemove 640 400
  full_screen_shown screen-key.png && xdotool key a && ends_within "$scr_pid" 500 "/s, a key"
  full_screen_shown screen-click.png && xdotool click 1 && ends_within "$scr_pid" 500 "/s, a click"

  # --- /p: a child of another process's window, ending with it ------------------------------------------
  start_parent parent || return
  start_scr /p "$parent_window"
  wait_for 30 grep -q '^child ' "$work/parent.out" || fail "/p: no child window in the parent"
  grep -q '^child 480x300' "$work/parent.out" ||
    fail "/p: child $(grep '^child' "$work/parent.out"), expected the parent's size 480x300"
  # The preview follows its window's size.
  echo "size 640 360" >&8
  wait_for 30 grep -q '^child 640x360' "$work/parent.out" ||
    fail "/p: the child did not follow the parent to 640x360: $(grep '^child' "$work/parent.out" | tr '\n' ' ')"
  echo close >&8
  ends_within "$scr_pid" 2000 "/p, the parent window destroyed"
  exec 8>&-  # the stand-in ends when its input does
  wait_exit "$parent_pid" 30 || fail "/p: the parent program did not end"

  # --- /p in a window of the same process: the picture --------------------------------------------------
  start_parent self --self || return
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Glimmora preview parent$' | head -n 1)
  # 480x300: the 4:3 picture is 400x300 in the middle.
  wait_for 60 picture_is "$work/preview.png" 400x300+40+0 100 "$window" ||
    fail "self-hosted preview: picture at $box with $n colours, expected 400x300+40+0 with 100 or more"
  keep preview.png
  echo close >&8
  wait_for 30 grep -q '^ended 0' "$work/self.out" ||
    fail "self-hosted preview: did not end with its parent: $(cat "$work/self.out")"
  exec 8>&-
  wait_exit "$self_pid" 30 || fail "self-hosted preview: the program did not end"
  wait_for 20 none_left || fail "a process is left: $(pgrep -af 'glimmora\.scr|preview_parent\.exe')"
}

window_main "$@"
