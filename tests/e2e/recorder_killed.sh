#!/usr/bin/env bash
# What SIGKILL can leave, and the next run of the same output: a PNG sequence whose replacement was
# decided (its pictures being moved in) is finished before anything else, the hidden folder of a
# recording killed before that is removed, and the hidden folder of a run that is still going is left
# alone. Outputs to names that lead to a stream: a trace to /dev/stdout follows standard output,
# whatever it is, and nothing is ever renamed over such a name. A recording and its trace go in place
# together, and a signal that comes once they are does not make the run a failure.
set -u
. "$(dirname "$0")/harness.bash"
need flock
e2e_init "$@"
. "$(dirname "$0")/recorder_common.bash"

# A hidden folder as a run of shot%03d.png leaves it when killed: FOLDER [COMMIT-TEXT] NEW-PICTURES...
left_behind() {
  local folder=$1 commit=$2
  shift 2
  mkdir "$folder"
  : >"$folder/.glimmora-recording"
  [ -n "$commit" ] && printf '%s\n' "$commit" >"$folder/.glimmora-commit"
  local n
  for n in "$@"; do echo "new $n" >"$folder/$(printf 'shot%03d.png' "$n")"; done
}
old_sequence() {
  local n
  for n in $(seq 0 "$(($1 - 1))"); do echo "old $n" >"$(printf 'shot%03d.png' "$n")"; done
}

# --- A replacement killed half-way is finished by the next run of the same sequence -------------------
mkdir half && cd half || exit 1
old_sequence 8
# Killed after pictures 0-2 of 5 were moved in: 3 and 4 are still in the hidden folder.
for n in 0 1 2; do echo "new $n" >"$(printf 'shot%03d.png' "$n")"; done
left_behind .shot%03d.png.Ab3xY9 "5 replace" 3 4
echo keep >other.png
# The next run finishes it first; without --force it then refuses to replace the (finished) sequence.
"$glimmora" --record 'shot%03d.png' --frames 3 --seed 12 >/dev/null 2>err.txt
status=$?
[ "$status" -eq 73 ] || fail "after a half-done replacement: status $status, expected 73: $(cat err.txt)"
grep -q "shot%03d.png: finished putting in place the 5 pictures of a run that was killed" err.txt ||
  fail "no word of the finished replacement: $(cat err.txt)"
[ "$(cat shot000.png shot001.png shot002.png shot003.png shot004.png | tr '\n' ' ')" = "new 0 new 1 new 2 new 3 new 4 " ] ||
  fail "the replacement was not finished: $(cat shot00*.png | tr '\n' ' ')"
[ ! -e shot005.png ] && [ ! -e shot007.png ] || fail "old pictures beyond the new end were left: $(ls)"
[ "$(ls -A | tr '\n' ' ')" = "err.txt other.png shot000.png shot001.png shot002.png shot003.png shot004.png " ] ||
  fail "after finishing: $(ls -A | tr '\n' ' ')"
cd .. || exit 1

# --- A recording killed before its commit: its hidden folder goes; a run still going keeps its own ------
mkdir killed && cd killed || exit 1
old_sequence 4
before=$(md5sum shot*.png)
left_behind .shot%03d.png.k1lled "" 0 1 2 3 4 5
left_behind .shot%03d.png.L1veRn "" 0 1
# The live run's mark is locked, as its run holds it.
# (The lock is held by the process that $holder names, so that killing it lets the lock go.)
(
  exec 9<.shot%03d.png.L1veRn/.glimmora-recording
  flock 9
  exec sleep 300
) &
holder=$!
wait_for 30 eval '! flock -n .shot%03d.png.L1veRn/.glimmora-recording true' || fail "the lock was never held"
# A folder that only looks like one (no mark) is not ours.
mkdir .shot%03d.png.NotOur && echo mine >.shot%03d.png.NotOur/shot000.png
"$glimmora" --record 'shot%03d.png' --frames 3 --seed 12 >/dev/null 2>err.txt
status=$?
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
[ "$status" -eq 73 ] || fail "after a killed recording: status $status, expected 73: $(cat err.txt)"
[ ! -e .shot%03d.png.k1lled ] || fail "the killed recording's hidden folder was left: $(ls -A .shot%03d.png.k1lled)"
[ -e .shot%03d.png.L1veRn/shot001.png ] || fail "the hidden folder of a run still going was touched"
[ -e .shot%03d.png.NotOur/shot000.png ] || fail "a folder without our mark was touched"
[ "$(md5sum shot*.png)" = "$before" ] || fail "the old sequence changed"
grep -q 'finished putting' err.txt && fail "a recording never committed was put in place: $(cat err.txt)"
cd .. || exit 1

# --- Names that lead to a stream ---------------------------------------------------------------------
mkdir streams && cd streams || exit 1
# A trace to /dev/stdout follows standard output: redirected to a file (which exists: the shell made it),
# to a pipe, through a link of ours.
"$glimmora" --headless --frames 3 --trace /dev/stdout >t.jsonl 2>err.txt
status=$?
[ "$status" -eq 6 ] || fail "--trace /dev/stdout >file: status $status: $(cat err.txt)"
# In the order it happens: the banner, the events, the Escape key, the exit message, the end event last.
banner=$(grep -n -m1 'version 1.21' t.jsonl | cut -d: -f1)
first=$(grep -n -m1 '"event":"start"' t.jsonl | cut -d: -f1)
escape=$(grep -n '"event":"key"' t.jsonl | tail -n 1 | cut -d: -f1)
goodbye=$(grep -n 'version 1.21' t.jsonl | tail -n 1 | cut -d: -f1)
end=$(grep -n '"event":"end"' t.jsonl | cut -d: -f1)
[ -n "$banner" ] && [ -n "$first" ] && [ -n "$escape" ] && [ -n "$end" ] && [ "$banner" -lt "$first" ] &&
  [ "$escape" -lt "$goodbye" ] && [ "$goodbye" -lt "$end" ] && [ "$end" -eq "$(wc -l <t.jsonl)" ] ||
  fail "--trace /dev/stdout >file: banner at line ${banner:-none}, first event ${first:-none}, Escape ${escape:-none}, exit message ${goodbye:-none}, end ${end:-none}"
[ -L /dev/stdout ] || fail "/dev/stdout is no longer a link"
ln -s /dev/stdout out-link
"$glimmora" --headless --frames 3 --trace out-link --force | grep -c '"event"' >count.txt
[ "$(cat count.txt)" -gt 3 ] || fail "--trace LINK-TO-/dev/stdout | ...: $(cat count.txt) events through the pipe"
[ -L out-link ] || fail "the link to /dev/stdout was replaced"
[ -L /dev/stdout ] || fail "/dev/stdout is no longer a link"
# Outputs that are put in place by renaming refuse such a name, with or without --force.
ln -s /dev/stdout x.png
"$glimmora" --record x.png --frames 3 --force >out.txt 2>err.txt
status=$?
[ "$status" -eq 73 ] || fail "--record LINK-TO-/dev/stdout: status $status, expected 73"
grep -q "leads to a stream" err.txt || fail "--record LINK-TO-/dev/stdout: message '$(cat err.txt)'"
[ -L x.png ] && [ -L /dev/stdout ] || fail "--record LINK-TO-/dev/stdout: a link was replaced"
"$glimmora" --export-scene 3 x.png >out.txt 2>err.txt
status=$?
[ "$status" -eq 73 ] && grep -q "leads to a stream" err.txt ||
  fail "--export-scene 3 LINK-TO-/dev/stdout: status $status: $(cat err.txt)"
[ -L x.png ] && [ -L /dev/stdout ] || fail "--export-scene LINK-TO-/dev/stdout: a link was replaced"
[ -z "$(ls -A /dev | grep '^\.')" ] || fail "hidden files in /dev: $(ls -A /dev | grep '^\.')"
cd .. || exit 1

# --- A signal as the outputs are put in place ------------------------------------------------------------
# SIGUSR1 (which ends a run at once) sent again and again while a recording of many pictures and its trace
# are put in place: either nothing new is in place and the status is the signal's, or both are and the
# status is 0.
mkdir commit && cd commit || exit 1
for attempt in 1 2 3; do
  rm -rf ./* ./.[!.]* 2>/dev/null
  "$glimmora" --record 'p%04d.png' --frames 600 --seed 3 --trace t.jsonl >/dev/null 2>err.txt &
  pid=$!
  # Signals from the moment the hidden folder has its commit mark, or when the run has ended.
  committing() { ls -A .p%04d.png.* 2>/dev/null | grep -q commit || ended "$pid"; }
  wait_for 120 committing
  for _ in $(seq 200); do kill -USR1 "$pid" 2>/dev/null || break; sleep 0.001; done
  wait "$pid"
  status=$?
  pictures=$(ls p*.png 2>/dev/null | wc -l)
  if [ "$status" -eq 0 ]; then
    [ "$pictures" -gt 0 ] && [ -s t.jsonl ] || fail "status 0 with $pictures pictures and trace: $(ls -A)"
  else
    [ "$status" -eq 138 ] || fail "status $status, expected 0 or 138: $(cat err.txt)"
    [ "$pictures" -eq 0 ] && [ ! -e t.jsonl ] || fail "status $status, yet $pictures pictures and the trace: $(ls -A | head)"
  fi
  [ -z "$(ls -A | grep '^\.')" ] || fail "hidden files left: $(ls -A | grep '^\.')"
  echo "attempt $attempt: status $status, $pictures pictures" >&2
done
cd .. || exit 1

e2e_finish
