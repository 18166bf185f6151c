#!/usr/bin/env bash
# Two monitors side by side (an X server with the dummy video driver, 1024x768 each): --monitor all
# shows the picture full screen on both from one run, and a key in either window reaches the program;
# --monitor 1 only on the second; no --monitor on the primary one, wherever it is; a monitor that is not
# there is refused with a clear message. Without a window manager and with one.
# (Xvfb gives SDL one display whatever its Xinerama or RandR monitors; Xorg with the dummy driver gives
# two. Xorg with a configuration file of our own needs root.)
# Usage: window_monitors.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"

# The picture's box on each monitor: "LEFT RIGHT", each WxH+X+Y within its monitor (1x1+-2+-2: black).
boxes() {
  import -window root "$work/screen.png"
  local half
  for half in 1024x768+0+0 1024x768+1024+0; do
    convert "$work/screen.png" -crop "$half" +repage "$work/half.png"
    printf '%s ' "$(content_box "$work/half.png")"
  done
}

# run_on WHAT EXPECTED-BOXES ARGS...: a run shows the picture where expected, then Escape ends it.
# boxes_match GOT EXPECTED: the same boxes, where a picture may lose up to 16 rows or columns at its
# edges to colours that happen to be black at the moment of the screenshot.
boxes_match() {
  python3 - "$1" "$2" <<'PY'
import re, sys
def parse(text):
    return [tuple(int(v) for v in re.fullmatch(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", b).groups()) for b in text.split()]
got, expected = parse(sys.argv[1]), parse(sys.argv[2])
def near(g, e):
    if e == (1, 1, -2, -2) or g == (1, 1, -2, -2):
        return g == e
    (gw, gh, gx, gy), (ew, eh, ex, ey) = g, e
    return ex <= gx <= ex + 16 and ey <= gy <= ey + 16 and gx + gw <= ex + ew and gy + gh <= ey + eh and \
        gw >= ew - 16 and gh >= eh - 16
sys.exit(0 if len(got) == len(expected) and all(near(g, e) for g, e in zip(got, expected)) else 1)
PY
}

# boxes_are EXPECTED: a screenshot shows the pictures where expected; what it showed in $got.
boxes_are() {
  got=$(boxes)
  boxes_match "$got" "$1"
}

run_on() {
  local what=$1 expected=$2
  shift 2
  start_glimmora --seed 7 "$@"
  find_window >/dev/null
  wait_for 30 boxes_are "$expected" || fail "$what: pictures at '$got', expected '$expected'"
  xdotool key Escape
  wait_exit "$glimmora_pid" 10 || fail "$what: Escape did not end the run"
}

main() {
  need Xorg xrandr xdotool convert import python3
  [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || {
    echo "skipped: the dummy video driver is not installed (xserver-xorg-video-dummy)" >&2
    exit 77
  }
  [ "$(id -u)" -eq 0 ] || {
    echo "skipped: Xorg with a configuration of our own needs root" >&2
    exit 77
  }
  e2e_init "$@"
  cat >"$work/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
CONF
  : >"$work/display"
  spawn xorg_pid Xorg -config "$work/xorg.conf" -logfile "$work/xorg.log" -noreset -nolisten tcp \
    -displayfd 3 3>"$work/display" >/dev/null 2>&1
  wait_for 60 eval '[ -s "$work/display" ] || ! kill -0 "$xorg_pid" 2>/dev/null'
  [ -s "$work/display" ] || {
    echo "Xorg did not start: $(grep -E '\(EE\)' "$work/xorg.log" | head -n 3)" >&2
    exit 1
  }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  # Two monitors of 1024x768 side by side. (Checked on this driver: until the monitors are asked for
  # once, as the last command does, SDL's look at the server's current configuration finds only one.)
  xrandr --output DUMMY0 --mode 1024x768 &&
    xrandr --addmode DUMMY1 1024x768 &&
    xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 &&
    xrandr --listmonitors >/dev/null || {
    echo "FAIL: could not set up two monitors: $(xrandr 2>&1 | head -n 5)" >&2
    exit 1
  }

  local pic="1024x768+0+0" none="1x1+-2+-2"
  for wm in none openbox; do
    [ "$wm" = openbox ] && { start_wm || break; }
    rm -f "$work/trace.jsonl"
    start_glimmora --monitor all --seed 7 --trace "$work/trace.jsonl" P100000
    find_window >/dev/null
    both_shown() { boxes_are "$pic $pic" && n=$(colours_in "$work/screen.png" 1024x768+1024+0) && [ "$n" -ge 100 ]; }
    if ! wait_for 30 both_shown; then
      boxes_match "$got" "$pic $pic" || fail "--monitor all ($wm): pictures at '$got', expected on both monitors"
      n=$(colours_in "$work/screen.png" 1024x768+1024+0)
      [ "$n" -ge 100 ] || fail "--monitor all ($wm): only $n colours on the second monitor"
    fi
    # A key in the second window reaches the program.
    second=$(xdotool search --onlyvisible --name '^Glimmora$' | while read -r w; do
      [ "$(xdotool getwindowgeometry "$w" | awk '/Position/ {print $2}')" = "1024,0" ] && echo "$w"
    done | head -n 1)
    if [ -z "$second" ]; then
      fail "--monitor all ($wm): no window at 1024,0"
    else
      if [ "$wm" = openbox ]; then
        xdotool windowactivate --sync "$second" 2>/dev/null
      else
        xdotool windowfocus --sync "$second"
      fi
      xdotool key 1
      sleep 1
      xdotool key Escape
    fi
    wait_exit "$glimmora_pid" 10 || fail "--monitor all ($wm): Escape did not end the run"
    [ -n "$(trace_frames "$work/trace.jsonl" key code 49)" ] ||
      fail "--monitor all ($wm): the key 1 in the second window did not reach the program"

    run_on "--monitor 1 ($wm)" "$none $pic " --monitor 1
    run_on "no --monitor, first monitor primary ($wm)" "$pic $none "
  done

  # The primary monitor is the default, wherever it is.
  xrandr --output DUMMY1 --primary
  run_on "no --monitor, second monitor primary" "$none $pic "
  run_on "--monitor 1, second monitor primary" "$pic $none " --monitor 1

  "$glimmora" --monitor 2 </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 69 ] || fail "--monitor 2: exit status $status, expected 69"
  [ "$(cat "$work/err")" = "glimmora: cannot open a window: there is no monitor 2: the display has 2, 0 to 1" ] ||
    fail "--monitor 2: message '$(cat "$work/err")'"

  e2e_finish
}

main "$@"
