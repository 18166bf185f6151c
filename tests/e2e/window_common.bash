# Shared by the window's end-to-end scripts (sourced, not run by itself).
#
# A script calls `window_main "$@"`: the first time it re-runs itself under xvfb-run with a screen of
# $SCREEN (WxHxDEPTH) and the server options in $XVFB_EXTRA, the second time (inside the X server) it
# runs the function `tests`. Every process started through `spawn` is ended on the way out; xvfb-run
# ends its X server.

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
}

cleanup() {
  local p i alive
  for p in "${spawned[@]}"; do kill "$p" 2>/dev/null; done
  # A process that does not end (the fault a check is looking for) must not hold up the script.
  for i in $(seq 50); do
    alive=0
    for p in "${spawned[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${spawned[@]}"; do kill -0 "$p" 2>/dev/null && kill -KILL "$p" 2>/dev/null; done
  for p in "${spawned[@]}"; do wait "$p" 2>/dev/null; done
  [ -n "$work" ] && rm -rf "$work"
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

# A small window manager, for full screen and for closing windows as a user does. On a loaded machine
# it can take a while to come up, and it is started again if it gave up.
start_wm() {
  local attempt i
  for attempt in 1 2 3; do
    spawn wm_pid openbox --sm-disable >"$work/openbox.log" 2>&1
    for i in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wm_pid" 2>/dev/null
  done
  fail "openbox did not start: $(tail -n 5 "$work/openbox.log" 2>/dev/null)"
  return 1
}

# start_glimmora ARGS...: runs the program with its output in $work/out and $work/err.
start_glimmora() {
  spawn glimmora_pid "$glimmora" "$@" >"$work/out" 2>"$work/err" </dev/null
}

# The program's window, once it is shown (empty after 20 s without one, with what is known on stderr).
find_window() {
  local w
  w=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimmora$' 2>/dev/null | head -n 1)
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

# wait_exit PID SECONDS: waits for the process to end; its status in $exit_status, 124 on time-out.
wait_exit() {
  local pid=$1 limit=$2 i
  for i in $(seq $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      exit_status=$?
      return 0
    fi
    sleep 0.1
  done
  exit_status=124
  return 1
}

# The box around everything that is not black in an image: WxH+X+Y.
content_box() {
  convert "$1" -bordercolor black -border 1 -fuzz 0 -trim -format '%wx%h+%[fx:page.x-1]+%[fx:page.y-1]' info:
}

# The number of different colours in a part of an image (GEOMETRY WxH+X+Y).
colours_in() {
  convert "$1" -crop "$2" +repage -format '%k' info:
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

window_main() {
  if [ "${1:-}" != "--inside-x" ]; then
    [ $# -ge 1 ] || { echo "usage: $0 PATH-TO-GLIMMORA" >&2; exit 2; }
    need xvfb-run Xvfb xauth xdotool xprop convert python3
    [ -x "$1" ] || { echo "no executable at $1" >&2; exit 2; }
    exec xvfb-run -a -s "-screen 0 $SCREEN -nolisten tcp ${XVFB_EXTRA:-}" bash "$0" --inside-x "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  fi
  glimmora=$2
  work=$(mktemp -d)
  trap cleanup EXIT
  tests
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
