#!/usr/bin/env bash
# A video recording whose encoder hangs still ends on a signal, promptly and cleanly: ffmpeg that never
# reads its input, that reads it all but never ends, that was stopped with SIGSTOP; and every other
# signal whose default action ends a process ends the recording, the encoder and the unfinished file
# with it. Each case checks the status, that it ended within 5 s of the signal, that no file is left
# and that the encoder is gone.
# Usage: recorder_hangs.sh PATH-TO-GLIMMORA
set -u
. "$(dirname "$0")/harness.bash"
e2e_init "$@"
. "$(dirname "$0")/recorder_common.bash"
mkdir out marks marks/bin
marks=$work/marks
# The stand-in for ffmpeg: notes its process id, then misbehaves as $STANDIN says.
cat >marks/bin/ffmpeg <<'EOF'
#!/bin/sh
echo $$ >"$MARKS/pid"
case "$STANDIN" in
  never-reads) exec sleep 60 ;;
  never-ends) cat >/dev/null; : >"$MARKS/input-ended"; exec sleep 60 ;;
esac
exit 9
EOF
chmod +x marks/bin/ffmpeg
cd out || exit 1
# Every case runs, whatever failed before.
E2E_FAIL_FAST=0
child_named() {  # PARENT-PID NAME: the process id of its child of that name
  pgrep -P "$1" -x "$2"
}
gone() {  # the process has ended (a zombie waiting for init counts as ended)
  local state
  [ -n "${1:-}" ] || return 1
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)
  [ -z "$state" ] || [ "$state" = Z ]
}

# interrupt LABEL PID SIGNAL EXPECTED-STATUS MESSAGE ENCODER-PID: sends the signal, then checks.
interrupt() {
  local label=$1 pid=$2 sig=$3 expected=$4 message=$5 encoder=$6
  local started took status before=$failures
  started=$(date +%s%N)
  kill -s "$sig" "$pid"
  (sleep 15 && kill -KILL "$pid" 2>/dev/null) &
  local watchdog=$!
  wait "$pid" 2>/dev/null
  status=$?
  took=$((($(date +%s%N) - started) / 1000000))
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  [ "$took" -lt 5000 ] || fail "$label: ended $took ms after SIG$sig"
  [ "$status" -eq "$expected" ] || fail "$label: status $status, expected $expected: $(cat ../err.txt)"
  if [ -n "$message" ]; then
    grep -q "$message" ../err.txt || fail "$label: message '$(cat ../err.txt)'"
  fi
  [ -z "$(ls -A)" ] || fail "$label: left behind: $(ls -A)"
  if ! wait_for 5 gone "$encoder"; then
    fail "$label: the encoder ($encoder) is still running"
    kill -KILL "$encoder"
  fi
  [ "$failures" = "$before" ] && echo "ok: $label: status $status $took ms after SIG$sig, nothing left"
  rm -f ../err.txt "$marks/pid" "$marks/input-ended"
}

# The stand-in encoders: the signals that ask for a stop, and one of those that end the process.
for case in "never-reads INT 130" "never-reads TERM 143" "never-reads HUP 129" "never-reads USR1 138" \
  "never-ends TERM 143" "never-ends INT 130" "never-ends ALRM 142"; do
  set -- $case
  standin=$1 sig=$2 expected=$3
  # Long enough to fill the pipe when nothing is read; short enough to reach the end otherwise.
  seconds=100000
  [ "$standin" = never-ends ] && seconds=0.5
  MARKS=$marks STANDIN=$standin PATH="$marks/bin:$PATH" "$glimmora" --record x.mp4 --seconds "$seconds" \
    >/dev/null 2>../err.txt &
  pid=$!
  if [ "$standin" = never-ends ]; then
    wait_for 20 test -e "$marks/input-ended" || fail "$standin: the recording did not reach its end"
  else
    wait_for 20 test -s "$marks/pid" || fail "$standin: the encoder did not start"
  fi
  sleep 1  # the recorder is waiting now: for room in the pipe, or for the end
  message="SIG$sig"
  [ "$expected" -ge 132 ] && message=""  # ended by the signal itself: no words
  interrupt "ffmpeg that $standin, SIG$sig" "$pid" "$sig" "$expected" "$message" "$(cat "$marks/pid")"
done

# The real encoder, stopped with SIGSTOP in the middle of a recording.
if command -v ffmpeg >/dev/null 2>&1; then
  "$glimmora" --record x.mp4 --seconds 100000 >/dev/null 2>../err.txt &
  pid=$!
  encoder=""
  wait_for 20 eval '[ -n "$(child_named $pid ffmpeg)" ]' && encoder=$(child_named "$pid" ffmpeg)
  if [ -z "$encoder" ]; then
    fail "ffmpeg did not start"
    kill -KILL "$pid"
  else
    sleep 1
    kill -STOP "$encoder"
    sleep 1
    interrupt "ffmpeg stopped with SIGSTOP, SIGTERM" "$pid" TERM 143 SIGTERM "$encoder"
  fi
else
  echo "skipped: the stopped real ffmpeg (ffmpeg is not installed)"
fi

e2e_finish "all recorder hang checks passed"
