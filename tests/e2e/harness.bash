# The end-to-end scripts' shared harness (sourced, not run by itself).
#
# A script sources it and calls `e2e_init "$@"` (or, for one that needs an X server, `window_main "$@"`
# with a function `tests`). It then has:
#   $glimmora      the program's absolute path (the script's first argument)
#   $work          a private scratch folder, removed on exit with every process started by `spawn`
#   HOME, XDG_*    private folders beside $work, so that scripts running side by side (ctest -j) never
#                  share a file through the user's home (window managers, compositors, GL caches)
#   fail, e2e_finish   a failure counter and the summary (with E2E_FAIL_FAST=1, the first failure ends
#                  the script; with E2E_KEEP=1, a script that failed leaves its scratch folder behind)
#   wait_for SECONDS COMMAND...   runs COMMAND until it succeeds, within a bound
#   start_x, start_wm, find_window, screenshot, content_box, colours_in, picture_is, window_size_is
# Nothing here sleeps a fixed time before looking: every look waits for its condition, with a bound
# generous enough for a loaded machine.

glimmora=""
work=""
failures=0
spawned=()

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed" >&2; exit 77; }
  done
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
  [ "${E2E_FAIL_FAST:-0}" = 1 ] && exit 1
  return 0
}

# The summary: the status of the script.
e2e_finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "${1:-all checks passed}"
  exit 0
}

cleanup() {
  local p i alive k
  # Only the script's own shell cleans up. A subshell (a watchdog started with "( ... ) &") that is
  # killed in the instant after it was forked may still run the inherited EXIT trap: it must not take
  # the scratch folder away from the script that is still working in it.
  [ "$BASHPID" = "${e2e_shell:-}" ] || return 0
  # The last started first: the program before the window manager before the X server.
  for ((k = ${#spawned[@]} - 1; k >= 0; k--)); do kill "${spawned[k]}" 2>/dev/null; done
  # A process that does not end (the fault a check is looking for) must not hold up the script.
  for i in $(seq 50); do
    alive=0
    for p in "${spawned[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${spawned[@]}"; do kill -0 "$p" 2>/dev/null && kill -KILL "$p" 2>/dev/null; done
  for p in "${spawned[@]}"; do wait "$p" 2>/dev/null; done
  for p in ${E2E_CLEANUP_HOOKS:-}; do "$p"; done
  if [ -n "${e2e_base:-}" ] && [ "${E2E_KEEP:-0}" = 1 ] && [ "$failures" -gt 0 ]; then
    echo "kept the scratch folder: $work" >&2
  elif [ -n "${e2e_base:-}" ]; then
    chmod -R u+w "$e2e_base" 2>/dev/null
    rm -rf "$e2e_base"
  fi
}

# e2e_init PATH-TO-GLIMMORA: the program's path, the scratch folder and the private home.
e2e_init() {
  [ $# -ge 1 ] || { echo "usage: $0 PATH-TO-GLIMMORA" >&2; exit 2; }
  [ -x "$1" ] || { echo "no executable at $1" >&2; exit 2; }
  glimmora="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  # The scratch folder and, beside it (so that a script that lists its folder sees only its own
  # files), the private home and runtime folder.
  e2e_base=$(mktemp -d)
  e2e_shell=$BASHPID
  trap cleanup EXIT
  work=$e2e_base/work
  mkdir "$work"
  export HOME="$e2e_base/home" XDG_CONFIG_HOME="$e2e_base/home/.config" XDG_CACHE_HOME="$e2e_base/home/.cache"
  export XDG_DATA_HOME="$e2e_base/home/.local/share" XDG_STATE_HOME="$e2e_base/home/.local/state"
  export XDG_RUNTIME_DIR="$e2e_base/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds; false if it never did within SECONDS.
# (COMMAND runs in this shell: variables it sets are seen afterwards.)
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# The process has ended (or is a zombie that its parent has not reaped yet).
ended() {
  local state
  [ -n "${1:-}" ] || return 1
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)
  [ -z "$state" ] || [ "$state" = Z ]
}

# spawn VAR COMMAND...: starts COMMAND in the background, its pid in VAR.
spawn() {
  local var=$1
  shift
  "$@" &
  local pid=$!
  spawned+=("$pid")
  printf -v "$var" '%s' "$pid"
}

# wait_exit PID SECONDS: waits for the process (a child of this shell) to end; its status in
# $exit_status, 124 on time-out.
wait_exit() {
  local pid=$1 limit=$2
  if wait_for "$limit" ended "$pid"; then
    wait "$pid"
    exit_status=$?
    return 0
  fi
  exit_status=124
  return 1
}

# start_x VAR WxHxDEPTH [SERVER-OPTIONS...]: a private virtual X server, its pid in VAR and its display
# (":N") in $x_display. The server picks a free display number itself and says which (-displayfd), so
# scripts running side by side never race for one. -noreset: an X server that is not told so resets
# whenever its last client leaves, and a client that connects during the reset is turned away: a
# program started while short-lived clients come and go (a daemon while its command is asked whether
# it runs yet) would fail to open the display now and then.
start_x() {
  local var=$1 screen=$2
  shift 2
  local file
  file=$(mktemp "$work/display.XXXXXX")
  spawn "$var" Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" 3>"$file" 2>"$file.log"
  if ! wait_for 30 test -s "$file" || ! wait_for 10 grep -q '^[0-9]' "$file"; then
    echo "the X server did not start: $(tail -n 3 "$file.log")" >&2
    return 1
  fi
  x_display=":$(tr -d '[:space:]' <"$file")"
}

# A small window manager, for full screen and for closing windows as a user does. On a loaded machine
# it can take a while to come up, and it is started again if it gave up.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
start_wm() {
  local attempt
  for attempt in 1 2 3; do
    spawn wm_pid openbox --sm-disable >"$work/openbox.log" 2>&1
    wait_for 20 eval 'wm_ready || ! kill -0 "$wm_pid" 2>/dev/null' && wm_ready && return 0
    kill "$wm_pid" 2>/dev/null
  done
  fail "openbox did not start: $(tail -n 5 "$work/openbox.log" 2>/dev/null)"
  return 1
}

# start_glimmora ARGS...: runs the program with its output in $work/out and $work/err.
start_glimmora() {
  spawn glimmora_pid "$glimmora" "$@" >"$work/out" 2>"$work/err" </dev/null
}

# The program's window, once it is shown (empty after 30 s without one, with what is known on stderr).
find_window() {
  local w
  w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Glimmora$' 2>/dev/null | head -n 1)
  if [ -z "$w" ]; then
    {
      echo "no visible window; windows named Glimmora: $(xdotool search --name '^Glimmora$' 2>/dev/null | tr '\n' ' ')"
      if kill -0 "$glimmora_pid" 2>/dev/null; then
        echo "the program is still running: $(grep State "/proc/$glimmora_pid/status")"
      else
        echo "the program has ended"
      fi
      echo "its output: $(cat "$work/out")"
    } >&2
  fi
  echo "$w"
}

# screenshot FILE [WINDOW]: the whole screen (or one window) as a picture.
screenshot() {
  import -window "${2:-root}" "$1" 2>/dev/null
}

# The box around everything that is not black in an image: WxH+X+Y (1x1+-2+-2 when all is black).
content_box() {
  convert "$1" -bordercolor black -border 1 -fuzz 0 -trim -format '%wx%h+%[fx:page.x-1]+%[fx:page.y-1]' info: 2>/dev/null
}

# The number of different colours in a part of an image (GEOMETRY WxH+X+Y).
colours_in() {
  convert "$1" -crop "$2" +repage -format '%k' info:
}

# picture_is FILE BOX MIN-COLOURS [WINDOW] [PART]: takes a screenshot into FILE (of the screen or of
# WINDOW); true when the picture's box (within PART of it, WxH+X+Y, when given) is BOX and the picture
# there has at least MIN-COLOURS colours: it is shown and not in a fade. Leaves what it saw in $box and
# $n, for the message when it never comes.
picture_is() {
  local file=$1 want=$2 min=$3 window=${4:-root} part=${5:-}
  box="" n=0
  screenshot "$file" "$window" || return 1
  if [ -n "$part" ]; then
    convert "$file" -crop "$part" +repage "$file.part.png" || return 1
    file=$file.part.png
  fi
  box=$(content_box "$file")
  n=$(colours_in "$file" "$want")
  [ "$box" = "$want" ] && [ "$n" -ge "$min" ]
}

# has_colours FILE MIN-COLOURS [WINDOW]: takes a screenshot into FILE (of the screen or of WINDOW); true
# when it holds at least MIN-COLOURS colours (a picture is drawn); the number in $n.
has_colours() {
  n=0
  screenshot "$1" "${3:-root}" || return 1
  n=$(convert "$1" -format '%k' info:)
  [ "$n" -ge "$2" ]
}

# The window's size as the X server has it: WxH.
window_size() {
  xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry/ {print $2}'
}
# window_size_is WINDOW WxH: true when it is; the size seen in $size.
window_size_is() {
  size=$(window_size "$1")
  [ "$size" = "$2" ]
}

# The frames at which the trace shows an event: trace_frames FILE EVENT [FIELD VALUE].
trace_frames() {
  python3 - "$@" <<'PY'
import json, sys
path, event = sys.argv[1], sys.argv[2]
field = sys.argv[3] if len(sys.argv) > 3 else None
value = int(sys.argv[4]) if len(sys.argv) > 4 else None
for line in open(path):
    e = json.loads(line)
    if e.get('event') == event and (field is None or e.get(field) == value):
        print(e.get('frame', 0))
PY
}

# window_main PATH-TO-GLIMMORA: for a script that needs an X server: a private one with a screen of
# $SCREEN (WxHxDEPTH) and the server options in $XVFB_EXTRA, then the function `tests`, then the summary.
window_main() {
  need Xvfb xdotool xprop convert import python3
  e2e_init "$@"
  # shellcheck disable=SC2086  # the server's options, word by word
  start_x xvfb_pid "$SCREEN" ${XVFB_EXTRA:-} || exit 1
  export DISPLAY=$x_display
  unset WAYLAND_DISPLAY XAUTHORITY
  tests
  e2e_finish
}
