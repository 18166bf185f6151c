#!/usr/bin/env bash
# Every signal that ends a recording leaves nothing behind: for each signal whose default action ends a
# process, sent during a GIF, a PNG sequence and an mp4 recording, the run ends within a few seconds
# with 128 + the signal's number, the folder holds nothing new (hidden files included) and no ffmpeg is
# left running. SIGKILL, which nobody can catch, leaves nothing either for single files (unnamed
# temporaries); a PNG sequence killed so leaves its hidden folder, as documented. A headless run with
# a trace ends as Escape does on SIGTERM (the trace complete) and leaves no trace on SIGUSR1.
set -u
. "$(dirname "$0")/harness.bash"
e2e_init "$@"
. "$(dirname "$0")/recorder_common.bash"
outputs=(long.gif 'seq%04d.png')
single=(long.gif long.png)  # the outputs written to one file
if command -v ffmpeg >/dev/null; then
  outputs+=(long.mp4)
  single+=(long.mp4)
else
  echo "note: ffmpeg is not installed: the mp4 cases are left out"
fi

only_err() {  # the folder holds err.txt and nothing else
  [ "$(ls -A)" = err.txt ] || fail "$1: the folder holds: $(ls -A | tr '\n' ' ')"
}

# Waits up to $2 seconds for process $1 to end; true if it did.
ended_within() {
  local _
  for _ in $(seq $(($2 * 20))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
  return 1
}

# signal name, how the run ends: "stop" (asks for a stop: the recording is taken back and the run
# exits with 128+n after one message) or "end" (ends the process at once, by the signal itself).
signals=(HUP:stop INT:stop TERM:stop QUIT:stop USR1:end USR2:end ALRM:end VTALRM:end PROF:end
  IO:end PWR:end XCPU:end RTMIN:end RTMIN+7:end RTMAX:end)
runs=0
for entry in "${signals[@]}"; do
  sig=${entry%%:*} how=${entry#*:}
  number=$(kill -l "$sig" 2>/dev/null) || fail "bash does not know SIG$sig"
  for output in "${outputs[@]}"; do
    case="SIG$sig during $output"
    "$glimmora" --record "$output" --seconds 100000 --seed 11 >/dev/null 2>err.txt &
    pid=$!
    wait_under_way "$pid" || fail "$case: the recording did not get under way: $(cat err.txt)"
    child=$(pgrep -P "$pid" ffmpeg || true)
    kill -s "$sig" "$pid"
    ended_within "$pid" 10 || { kill -KILL "$pid"; fail "$case: still running 10 s after the signal"; }
    wait "$pid" 2>/dev/null
    status=$?
    [ "$status" -eq $((128 + number)) ] || fail "$case: status $status, expected $((128 + number)): $(cat err.txt)"
    if [ "$how" = stop ]; then
      [ "$(wc -l <err.txt)" -eq 1 ] && grep -q "stopped by SIG$sig; nothing was written" err.txt ||
        fail "$case: message $(cat err.txt)"
    fi
    if [ -n "$child" ]; then
      ended_within "$child" 5 || fail "$case: ffmpeg ($child) still running"
    fi
    only_err "$case"
    runs=$((runs + 1))
  done
done

# SIGKILL: the temporaries of single files have no name, so nothing can be left.
for output in "${single[@]}"; do
  "$glimmora" --record "$output" --seconds 100000 --seed 11 >/dev/null 2>err.txt &
  pid=$!
  wait_under_way "$pid" || fail "SIGKILL during $output: not under way"
  child=$(pgrep -P "$pid" ffmpeg || true)
  sleep 0.3
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  # ffmpeg sees its input end and finishes, writing into a file that has no name.
  if [ -n "$child" ]; then
    ended_within "$child" 10 || fail "SIGKILL during $output: ffmpeg ($child) still running"
  fi
  only_err "SIGKILL during $output"
done

# A headless run with a trace: a stop signal ends it as Escape does and the trace is complete; a
# signal that ends it at once leaves no trace.
for entry in TERM:4 USR1:$((128 + $(kill -l USR1))); do
  sig=${entry%%:*} expected=${entry#*:}
  "$glimmora" --headless --trace t.jsonl >/dev/null 2>err.txt &
  pid=$!
  wait_under_way "$pid" || fail "headless with SIG$sig: not under way"
  sleep 0.3
  kill -s "$sig" "$pid"
  ended_within "$pid" 10 || { kill -KILL "$pid"; fail "headless with SIG$sig: still running"; }
  wait "$pid" 2>/dev/null
  status=$?
  [ "$status" -eq "$expected" ] || fail "headless with SIG$sig: status $status, expected $expected"
  if [ "$sig" = TERM ]; then
    tail -n 1 t.jsonl | grep -q '^{"event":"end","frame":[0-9]*,"status":4}$' ||
      fail "headless with SIGTERM: the trace does not end with the end event: $(tail -c 200 t.jsonl)"
    rm -f t.jsonl
  fi
  only_err "headless with SIG$sig"
done
echo "ok: $runs recordings ended by signals, SIGKILL, headless traces: nothing left behind"
