#!/usr/bin/env bash
# Glimmora as the display hack of the real xscreensaver daemon, configured to run only 'glimmora
# --root': activated, the picture fills the screen in its 4:3 shape, centred on black; deactivated,
# Glimmora is gone within two seconds and nothing of it is left running, having printed nothing on
# standard output and ended with status 0 (which the daemon does not log as abnormal).
# The daemon will not start display hacks as root: as root, it and its commands run as 'nobody', on an
# X server open to every local client (-ac), with a home of their own and a copy of the program that
# user may run.
# Usage: guest_xscreensaver.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/window_common.bash"
SCREEN=1280x800x24  # the picture is 1067x800 at x = 106
XVFB_EXTRA=-ac

tests() {
  need xscreensaver xscreensaver-command pgrep
  local as=()
  if [ "$(id -u)" -eq 0 ]; then
    need runuser
    as=(runuser -u nobody --)
  fi
  chmod 755 "$work"
  mkdir "$work/home"
  cp "$glimmora" "$work/glimmora"
  chmod 755 "$work/glimmora"
  local hack="$work/glimmora --root"
  # The hack as the daemon starts it, through a script that keeps its standard output and its exit
  # status (passing SIGTERM on) where the test can read them.
  cat >"$work/hack.sh" <<'HACK'
#!/bin/sh
here=$(dirname "$0")
"$here/glimmora" "$@" >"$here/home/stdout" 2>"$here/home/stderr" &
child=$!
trap 'kill -TERM $child' TERM
wait $child
status=$?
if kill -0 $child 2>/dev/null; then
  wait $child
  status=$?
fi
echo $status >"$here/home/status"
HACK
  chmod 755 "$work/hack.sh"
  cat >"$work/home/.xscreensaver" <<CONFIG
mode: one
selected: 0
timeout: 0:30:00
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
grabDesktopImages: False
programs: $work/hack.sh --root \n
CONFIG
  [ "$(id -u)" -eq 0 ] && chown -R nobody "$work/home"
  saver() { "${as[@]}" env HOME="$work/home" DISPLAY="$DISPLAY" "$@"; }

  spawn daemon_pid saver xscreensaver -no-splash -verbose >"$work/daemon.log" 2>&1
  local i
  for i in $(seq 100); do
    saver xscreensaver-command -version >/dev/null 2>&1 && break
    sleep 0.1
  done
  saver xscreensaver-command -version >/dev/null 2>&1 || {
    fail "the daemon did not start: $(tail -n 5 "$work/daemon.log")"
    return
  }

  saver xscreensaver-command -activate >/dev/null
  local pid=""
  for i in $(seq 100); do
    pid=$(pgrep -f -x "$hack" | head -n 1)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || {
    fail "activated, but Glimmora was not started: $(tail -n 5 "$work/daemon.log")"
    return
  }
  sleep 3
  import -window root "$work/saver.png"
  box=$(content_box "$work/saver.png")
  [ "$box" = "1067x800+106+0" ] || fail "screensaver: picture at $box, expected 1067x800+106+0"
  n=$(colours_in "$work/saver.png" 1067x800+106+0)
  [ "$n" -ge 50 ] || fail "screensaver: only $n colours in the picture"

  # Ended: gone, or a zombie waiting for whoever inherited it from the daemon's helper to reap it.
  running() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
  }
  local started took
  started=$(date +%s%N)
  saver xscreensaver-command -deactivate >/dev/null
  for i in $(seq 200); do
    running "$pid" || break
    sleep 0.01
  done
  took=$((($(date +%s%N) - started) / 1000000))
  running "$pid" && fail "deactivated: Glimmora still running after $took ms"
  [ "$took" -lt 2000 ] || fail "deactivated: Glimmora took $took ms to end"
  echo "deactivated: Glimmora ended $took ms after the command was given"
  sleep 0.5
  local p left=""
  for p in $(pgrep -f "$work/glimmora"); do running "$p" && left+="$p "; done
  [ -z "$left" ] || fail "processes left behind: $left"
  # Ended by the screensaver: status 0, nothing on standard output, no error.
  for i in $(seq 200); do
    [ -s "$work/home/status" ] && break
    sleep 0.05
  done
  [ "$(cat "$work/home/status" 2>/dev/null)" = 0 ] ||
    fail "ended by the screensaver with status '$(cat "$work/home/status" 2>/dev/null)', not 0"
  [ -e "$work/home/stdout" ] && [ ! -s "$work/home/stdout" ] ||
    fail "a guest run printed on standard output: $(head -c 300 "$work/home/stdout" 2>/dev/null)"
  [ -s "$work/home/stderr" ] && fail "Glimmora complained: $(head -c 300 "$work/home/stderr")"
  grep -i 'glimmora' "$work/daemon.log" | grep -qi 'abnormal' &&
    fail "the daemon logged: $(grep -i 'glimmora' "$work/daemon.log" | grep -i 'abnormal')"
  echo "ended by the screensaver: status 0, standard output empty"
}

window_main "$@"
