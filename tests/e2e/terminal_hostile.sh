#!/usr/bin/env bash
# The terminal host against a hostile world: every signal whose default action ends a process, a
# terminal that stops reading (a frozen network link: a pseudo-terminal nobody reads, a tmux that is
# stopped), Ctrl+Z under a shell script, TERM=dumb or unset.
# Each case checks the exit status, that the run ended within a bound, and the terminal afterwards: its
# settings as before and, where the terminal still reads, the main screen, the cursor and line
# wrapping back (from the bytes written).
# Usage: terminal_hostile.sh PATH-TO-GLIMMORA
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.bash"
need python3
e2e_init "$@"
bin=$glimmora
tmp=$work
# A tmux server of this script's own (its socket in the scratch folder), ended on the way out.
tm() { tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
end_tmux() { command -v tmux >/dev/null 2>&1 && tm kill-server >/dev/null 2>&1; }
E2E_CLEANUP_HOOKS=end_tmux

# harness LABEL EXPECTED-STATUS EXPECTED-SCREEN EXPECTED-MESSAGE HARNESS-ARGS... -- PROGRAM-ARGS...
# EXPECTED-STATUS is a pattern ("exit 2", "signal USR1", "signal SEGV|exit [1-9]*").
harness() {
  local label=$1 status=$2 screen=$3 message=$4
  shift 4
  local got
  got=$(python3 "$here/pty_harness.py" "$@" 2>&1)
  local s took m sc msg
  s=$(sed -n 's/^status //p' <<<"$got")
  took=$(sed -n 's/^took //p' <<<"$got")
  m=$(sed -n 's/^modes //p' <<<"$got")
  sc=$(sed -n 's/^screen //p' <<<"$got")
  msg=$(sed -n 's/^message //p' <<<"$got")
  local before=$failures
  # shellcheck disable=SC2053
  [[ $s =~ ^($status)$ ]] || fail "$label: status '$s', expected '$status'"
  [ "$m" = same ] || fail "$label: the terminal's settings were changed"
  [ -z "$screen" ] || [ "$sc" = "$screen" ] || fail "$label: picture screen $sc, expected $screen"
  [ -z "$message" ] || [ "$msg" = "$message" ] || fail "$label: exit message '$msg', expected '$message'"
  if [ "$failures" = "$before" ]; then
    echo "ok: $label: $s after ${took}s, settings as before${screen:+, screen $sc}"
  else
    echo "$got" | sed 's/^/    /'
  fi
}

run_terminal() { harness "$@" -- "$bin" --terminal; }
as_xterm=(--env TERM=xterm-256color)

# 1. Every signal whose default action ends the process, with the terminal reading: the ones that ask
# for a stop end the run as Escape does (the exit message shown, the status the word count); the
# others end the process at once, by the signal itself, after giving the terminal back.
for sig in HUP INT TERM QUIT; do
  run_terminal "SIG$sig" "exit 2" left yes "${as_xterm[@]}" --action "signal:$sig"
done
for sig in USR1 USR2 ALRM VTALRM PROF IO XCPU PWR STKFLT RTMIN RTMAX; do
  run_terminal "SIG$sig" "signal $sig" left "" "${as_xterm[@]}" --action "signal:$sig"
done
# Faults sent from outside: under a sanitizer, its report and its exit status 1 come instead.
for sig in SEGV BUS FPE ILL ABRT SYS TRAP; do
  run_terminal "SIG$sig" "signal $sig|exit 1" left "" "${as_xterm[@]}" --action "signal:$sig"
done

# 2. A terminal that stopped reading (its buffer full): every way out still ends the run promptly and
# gives the settings back, and what the terminal reads once it reads again (the link comes back)
# ends with the way back to the main screen, and the exit message where there is one.
frozen=("${as_xterm[@]}" --freeze)
run_terminal "frozen terminal, Escape" "exit 2" left yes "${frozen[@]}" --action key:1b
run_terminal "frozen terminal, Ctrl+C" "exit 2" left yes "${frozen[@]}" --action key:03
for sig in TERM INT HUP; do
  run_terminal "frozen terminal, SIG$sig" "exit 2" left yes "${frozen[@]}" --action "signal:$sig"
done
run_terminal "frozen terminal, SIGUSR1" "signal USR1" left "" "${frozen[@]}" --action signal:USR1

# 3. A terminal that TERM says cannot show the picture: one message, status 69, no escape sequence.
# The automatic choice (no display here) ends the same way: there is no terminal to draw in.
for term in dumb unknown "" unset; do
  if [ "$term" = unset ]; then env_args=(--unset TERM); else env_args=(--env "TERM=$term"); fi
  for mode in --terminal automatic; do
    label="TERM=$term, $mode"
    [ "$term" = unset ] && label="TERM unset, $mode"
    if [ "$mode" = automatic ]; then words=(); expected="no display and no terminal"; else words=("$mode"); expected="TERM"; fi
    out=$(PTY_HARNESS_DUMP="$tmp/dump" python3 "$here/pty_harness.py" "${env_args[@]}" --unset DISPLAY \
      --unset WAYLAND_DISPLAY --action none -- "$bin" "${words[@]}" 2>&1)
    said=$(tr -d '\r' <"$tmp/dump")
    if grep -qx "status exit 69" <<<"$out" && grep -qx "escapes no" <<<"$out" && grep -qx "modes same" <<<"$out" &&
      [ "$(grep -c . <<<"$said")" = 1 ] && grep -q "$expected" <<<"$said"; then
      echo "ok: $label: $said"
    else
      fail "$label: $(tr '\n' ' ' <<<"$out") said: $(head -c 300 <<<"$said" | cat -v)"
    fi
  done
done

# 4. Ctrl+Z with the program started by a shell script: the whole job stops and the shell gets its
# prompt back; fg brings the picture back and the script goes on when the program ends.
if ! command -v tmux >/dev/null 2>&1; then
  fail "tmux is not installed: the Ctrl+Z cases cannot run"
else
  pane() { tm display-message -p -t t "$1"; }
  tm new-session -d -s t -x 120 -y 40 \
    "env -i PATH='$PATH' HOME='$tmp' HISTFILE=/dev/null LANG=C.UTF-8 TERM=tmux-256color PS1='$ ' bash --norc --noprofile -i"
  tm set-option -g window-size manual
  wait_for 30 eval "[ -n \"\$(tm capture-pane -p -t t)\" ]" || fail "the shell did not start"
  printf '#!/bin/sh\n"%s" --terminal\necho "the script went on after status $?"\n' "$bin" >"$tmp/script.sh"
  for wrapper in "sh -c '\"$bin\" --terminal; echo \"the script went on after status \$?\"'" "sh $tmp/script.sh"; do
    label="Ctrl+Z under '${wrapper//$bin/glimmora}'"
    label=${label//$tmp\//}
    rm -f "$tmp/before" "$tmp/stopped" "$tmp/jobs" "$tmp/after"
    tm send-keys -t t "clear" Enter
    sleep 0.3
    tm send-keys -t t "stty -g > $tmp/before; $wrapper" Enter
    if ! wait_for 30 eval '[ "$(pane "#{alternate_on}")" = 1 ]'; then
      fail "$label: the picture did not come up"
      continue
    fi
    sleep 1
    tm send-keys -t t C-z
    # The picture screen goes first; what is typed before that would reach the program, not the shell.
    if ! wait_for 5 eval '[ "$(pane "#{alternate_on}")" = 0 ]'; then
      fail "$label: the picture screen stayed after Ctrl+Z"
      tm kill-server
      break
    fi
    # The shell answers: its prompt is back.
    tm send-keys -t t "stty -g > $tmp/stopped; jobs > $tmp/jobs" Enter
    if ! wait_for 5 eval "[ -s $tmp/stopped ] && [ -s $tmp/jobs ]"; then
      fail "$label: the shell did not get its prompt back: $(tm capture-pane -p -t t | grep . | tail -3 | tr '\n' '|')"
      tm kill-server  # the stopped job goes with its terminal
      break
    fi
    before_checks=$failures
    cmp -s "$tmp/before" "$tmp/stopped" || fail "$label: settings not given back while stopped"
    [ "$(pane '#{alternate_on}')" = 0 ] || fail "$label: the picture screen stayed while stopped"
    [ "$(pane '#{cursor_flag}')" = 1 ] || fail "$label: the cursor stayed hidden while stopped"
    grep -q Stopped "$tmp/jobs" || fail "$label: the job is not stopped: $(cat "$tmp/jobs")"
    tm send-keys -t t "fg; stty -g > $tmp/after" Enter
    if wait_for 30 eval '[ "$(pane "#{alternate_on}")" = 1 ]'; then
      sleep 1
      tm send-keys -t t Escape
      if wait_for 30 eval "[ -s $tmp/after ]"; then
        cmp -s "$tmp/before" "$tmp/after" || fail "$label: settings changed after the end"
        [ "$(pane '#{alternate_on}')" = 0 ] || fail "$label: still on the picture screen after the end"
        tm capture-pane -p -t t -S -60 | grep -q "the script went on after status 2" ||
          fail "$label: the script did not go on after the program"
      else
        fail "$label: the run did not end after Escape"
      fi
    else
      fail "$label: fg did not bring the picture back"
    fi
    [ "$failures" = "$before_checks" ] && echo "ok: $label: the shell got its prompt back, fg and Escape ended it"
  done

  # 5. A real terminal that freezes (tmux stopped, as its link might be): a signal still ends the run
  # at once, and once the terminal goes on it shows the main screen, the cursor, line wrapping, the
  # exit message and the settings as they were.
  for case in "TERM 2" "HUP 2" "USR1 138"; do
    set -- $case
    label="frozen tmux, SIG$1"
    rm -f "$tmp/before" "$tmp/after" "$tmp/status" "$tmp/pid"
    tm send-keys -t t "clear" Enter
    sleep 0.3
    tm send-keys -t t "stty -g > $tmp/before; sh -c 'echo \$\$ > $tmp/pid; exec \"$bin\" --terminal'; echo \$? > $tmp/status; stty -g > $tmp/after" Enter
    if ! wait_for 30 eval '[ "$(pane "#{alternate_on}")" = 1 ] && [ -s $tmp/pid ]'; then
      fail "$label: the picture did not come up"
      continue
    fi
    sleep 1
    server=$(tm display-message -p '#{pid}')
    kill -STOP "$server"
    sleep 1.5  # the terminal's buffer fills
    pid=$(cat "$tmp/pid")
    kill -s "$1" "$pid"
    ended=yes
    wait_for 5 eval "! kill -0 $pid 2>/dev/null" || ended=no
    kill -CONT "$server"
    before_checks=$failures
    if [ "$ended" = no ]; then
      fail "$label: still running 5 s after the signal"
      kill -KILL "$pid"
    fi
    wait_for 30 eval "[ -s $tmp/after ]" || fail "$label: the shell did not go on"
    [ "$(cat "$tmp/status" 2>/dev/null)" = "$2" ] || fail "$label: status $(cat "$tmp/status" 2>/dev/null), expected $2"
    cmp -s "$tmp/before" "$tmp/after" || fail "$label: settings changed"
    [ "$(pane '#{alternate_on}')" = 0 ] || fail "$label: still on the picture screen"
    [ "$(pane '#{cursor_flag}')" = 1 ] || fail "$label: the cursor is hidden"
    [ "$(pane '#{wrap_flag}')" = 1 ] || fail "$label: line wrapping is off"
    if [ "$2" = 2 ]; then
      tm capture-pane -p -t t -S -40 | grep -q "Glimmora version" || fail "$label: no exit message"
    fi
    [ "$failures" = "$before_checks" ] && echo "ok: $label: ended at once, the terminal whole once it went on"
  done
fi

e2e_finish "all hostile terminal checks passed"
