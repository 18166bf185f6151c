#!/usr/bin/env bash
# Glimmora as the display hack of the real xscreensaver daemon, configured to run only 'glimmora
# --root': activated, the picture fills the screen in its 4:3 shape, centred on black; deactivated,
# Glimmora is gone within two seconds and nothing of it is left running.
# The daemon will not start display hacks as root: as root, it and its commands run as 'nobody', on an
# X server open to every local client (-ac), with a home of their own and a copy of the program that
# user may run.
# Usage: guest_xscreensaver.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
SCREEN=1280x800x24  # the picture is 1067x800 at x = 106
XVFB_EXTRA=-ac

tests() {
  need xscreensaver xscreensaver-command pgrep
  local as=()
  if [ "$(id -u)" -eq 0 ]; then
    need runuser
    as=(runuser -u nobody --)
  fi
  chmod 755 "$(dirname "$work")" "$work"
  mkdir "$work/home"
  cp "$glimmora" "$work/glimmora"
  chmod 755 "$work/glimmora"
  local hack="$work/glimmora --root"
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
programs: $hack \n
CONFIG
  [ "$(id -u)" -eq 0 ] && chown -R nobody "$work/home"
  saver() { "${as[@]}" env HOME="$work/home" DISPLAY="$DISPLAY" "$@"; }

  spawn daemon_pid saver xscreensaver -no-splash -verbose >"$work/daemon.log" 2>&1
  answers() { saver xscreensaver-command -version >"$work/command.log" 2>&1; }
  wait_for 30 answers || {
    fail "the daemon did not start: $(tail -n 5 "$work/daemon.log"); xscreensaver-command: $(cat "$work/command.log")"
    return
  }

  saver xscreensaver-command -activate >/dev/null
  local pid=""
  hack_running() { pid=$(pgrep -f -x "$hack" | head -n 1) && [ -n "$pid" ]; }
  wait_for 30 hack_running || {
    fail "activated, but Glimmora was not started: $(tail -n 5 "$work/daemon.log")"
    return
  }
  wait_for 30 picture_is "$work/saver.png" 1067x800+106+0 50 ||
    fail "screensaver: picture at $box with $n colours, expected 1067x800+106+0 with 50 or more"

  # Ended: gone, or a zombie waiting for whoever inherited it from the daemon's helper to reap it.
  running() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
  }
  local started took
  # (Timed from the daemon's answer: starting the command itself, under another user, is no part of it.)
  saver xscreensaver-command -deactivate >/dev/null
  started=$(date +%s%N)
  local i
  for i in $(seq 200); do
    running "$pid" || break
    sleep 0.01
  done
  took=$((($(date +%s%N) - started) / 1000000))
  running "$pid" && fail "deactivated: Glimmora still running after $took ms"
  [ "$took" -lt 2000 ] || fail "deactivated: Glimmora took $took ms to end"
  echo "deactivated: Glimmora ended $took ms after the daemon answered the command"
  local left=""
  none_left() {
    local p
    left=""
    for p in $(pgrep -f "$work/glimmora"); do running "$p" && left+="$p "; done
    [ -z "$left" ]
  }
  wait_for 10 none_left || fail "processes left behind: $left"
  # It ended as Escape ends it: the exit message (in the daemon's output), no error.
  grep -q 'Glimmora version 1.21' "$work/daemon.log" || fail "no exit message in the daemon's log"
  grep -q '^glimmora:' "$work/daemon.log" && fail "Glimmora complained: $(grep '^glimmora:' "$work/daemon.log")"
}

window_main "$@"
