#!/usr/bin/env bash
# The files of a run as a hostile user meets them: sequences replaced by shorter and longer ones,
# interrupted, or in the way of something that is not a file; outputs that are the same file under two
# names; traces over existing files and from failed runs; names with '%', names of 255 bytes, FIFOs,
# and permissions kept. Each case checks the exit status and what is on disk afterwards, hidden files
# included.
set -u
. "$(dirname "$0")/harness.bash"
need pngcheck
e2e_init "$@"
. "$(dirname "$0")/recorder_common.bash"

# The folder's entries with a checksum of each file, hidden ones included: what a case must not change.
state() {
  local f
  for f in $(ls -A | sort); do
    if [ -f "$f" ]; then echo "$f $(md5sum <"$f" | cut -c1-12) $(stat -c %a "$f")"; else echo "$f <$(stat -c %F "$f")>"; fi
  done
}
listing() { ls -A | sort | tr '\n' ' '; }
# run STATUS WORDS...: glimmora must end with STATUS within 120 s.
run() {
  local expected=$1
  shift
  timeout 120 "$glimmora" "$@" >/dev/null 2>err.txt
  local status=$?
  [ "$status" -eq "$expected" ] || fail "glimmora $*: status $status, expected $expected: $(cat err.txt)"
  rm -f err.txt
}

# --- Replacing a PNG sequence ---------------------------------------------------------------------------
# The sequence is the files whose names the pattern makes (shot000.png ... shot1000.png for shot%03d.png);
# other names are never touched.
mkdir seq && cd seq || exit 1
bystanders() { echo keep >shot1.png && echo keep >shot0000.png && echo keep >shot000.png.bak && echo keep >other.png && echo keep >.hidden; }
bystanders
run 0 --record 'shot%03d.png' --frames 20 --seed 11
old_count=$(ls shot[0-9][0-9][0-9].png | wc -l)
[ "$old_count" -ge 5 ] || fail "the first sequence has only $old_count pictures"
chmod 600 shot000.png
others_before=$(ls -A | grep -v '^shot[0-9][0-9][0-9]\.png$' | sort | xargs md5sum)
before=$(state)

# Without --force: refused, nothing changes.
run 73 --record 'shot%03d.png' --frames 3 --seed 12
[ "$(state)" = "$before" ] || fail "a refused sequence changed the folder"

# Interrupted while replacing: the old sequence stays whole, nothing is added.
"$glimmora" --record 'shot%03d.png' --seconds 100000 --seed 12 --force >/dev/null 2>err.txt &
pid=$!
for _ in $(seq 200); do [ -n "$(ls -A | grep '^\.shot')" ] && break; sleep 0.05; done
sleep 0.5  # well into the new pictures
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" -eq 130 ] || fail "SIGINT while replacing a sequence: status $status: $(cat err.txt)"
rm -f err.txt
[ "$(state)" = "$before" ] || fail "an interrupted replacement changed the folder: $(listing)"

# Shorter: the new pictures and none of the old beyond them; longer: all new.
for frames in 3 30; do
  run 0 --record 'shot%03d.png' --frames "$frames" --seed 12 --force
  count=$(ls shot[0-9][0-9][0-9].png | wc -l)
  [ -f "$(printf 'shot%03d.png' $((count - 1)))" ] && [ ! -e "$(printf 'shot%03d.png' "$count")" ] ||
    fail "--frames $frames: not numbered 0 to $((count - 1)): $(listing)"
  [ "$count" -lt "$old_count" ] || [ "$frames" -eq 30 ] || fail "--frames 3 made $count pictures, the old run $old_count"
  pngcheck -q shot[0-9][0-9][0-9].png >/dev/null || fail "--frames $frames: pictures pngcheck rejects"
  [ "$(ls -A | grep -v '^shot[0-9][0-9][0-9]\.png$' | sort | xargs md5sum)" = "$others_before" ] ||
    fail "--frames $frames: other files were touched: $(listing)"
  [ "$(stat -c %a shot000.png)" = 600 ] || fail "--frames $frames: shot000.png lost its permissions"
done
cmp -s shot001.png <(cd .. && "$glimmora" --record 'x%03d.png' --frames 30 --seed 12 >/dev/null && cat x001.png && rm -f x*.png) ||
  fail "the replaced pictures are not those of the new run"

# Something other than a file under a name of the sequence: refused with and without --force.
mkdir shot999.png
before=$(state)
run 73 --record 'shot%03d.png' --frames 3 --seed 12 --force
run 73 --record 'shot%03d.png' --frames 3 --seed 12
[ "$(state)" = "$before" ] || fail "a sequence over a folder changed something"
cd .. && rm -rf seq

# --- Outputs that are the same file -----------------------------------------------------------------------
mkdir sub
echo old >a.gif && ln a.gif hard.json && ln -s a.gif soft.json
before=$(state)
for pair in "out.gif|out.gif" "out.gif|./out.gif" "sub/../out.gif|out.gif" "a.gif|hard.json" "a.gif|soft.json" \
  "f%03d.png|f007.png" "sub/f%d.png|sub/../sub/f12.png"; do
  IFS='|' read -r record trace <<<"$pair"
  run 64 --record "$record" --trace "$trace" --frames 3 --force
  [ "$(state)" = "$before" ] || fail "--record $record --trace $trace changed the folder: $(listing)"
done
rm -f a.gif hard.json soft.json
rmdir sub
# f7.png is not a name of f%03d.png: both are made.
run 0 --record 'f%03d.png' --trace f7.png --frames 3
[ -s f7.png ] && [ -s f000.png ] || fail "the trace and the sequence were not both made: $(listing)"
rm -f f*.png

# --- The trace follows the rules of every output --------------------------------------------------------
echo old >t.jsonl && chmod 600 t.jsonl
before=$(state)
run 73 --headless --frames 3 --trace t.jsonl
[ "$(state)" = "$before" ] || fail "the trace replaced a file without --force"
grep -q 'use --force' <("$glimmora" --headless --frames 3 --trace t.jsonl 2>&1) || fail "no hint of --force"
# Runs that fail after the trace was started leave no trace.
echo old >taken.gif
for words in "--record taken.gif --frames 3" "--record bad.xyz --frames 3" "--record no/such/x.gif --frames 3"; do
  # shellcheck disable=SC2086
  "$glimmora" $words --trace new.jsonl >/dev/null 2>err.txt
  [ $? -ne 0 ] || fail "$words: did not fail"
  [ ! -e new.jsonl ] || fail "$words: a failed run left a trace"
done
rm -f taken.gif err.txt
run 7 --headless --frames 3 --trace t.jsonl --force
[ "$(head -c 9 t.jsonl)" = '{"event":' ] || fail "--force did not replace the trace"
[ "$(stat -c %a t.jsonl)" = 600 ] || fail "the replaced trace lost its permissions"
[ "$(listing)" = "t.jsonl " ] || fail "left behind: $(listing)"
rm -f t.jsonl
# A named pipe is a stream: the trace goes through it as the run goes.
mkfifo pipe.jsonl
cat pipe.jsonl >got.jsonl &
reader=$!
run 6 --headless --frames 3 --trace pipe.jsonl
wait "$reader"
[ "$(tail -n 1 got.jsonl)" = '{"event":"end","frame":3,"status":6}' ] ||
  fail "the trace through a pipe: $(tail -c 100 got.jsonl)"
rm -f pipe.jsonl got.jsonl

# --- Names ---------------------------------------------------------------------------------------------
# The name asked for | the files made, separated by ':' 
long255=$(printf 'n%.0s' $(seq 251)).gif
long250=$(printf 'n%.0s' $(seq 246)).gif
for entry in "100%.gif|100%.gif" "pct%%.gif|pct%%.gif" "x%s.png|x%s.png" "50% done.gif|50% done.gif" \
  "a%%b%02d.png|a%b00.png:a%b01.png:a%b02.png" "d%x/f%d.png|d%x/f0.png:d%x/f1.png:d%x/f2.png" \
  "$long255|$long255" "$long250|$long250"; do
  IFS='|' read -r name made <<<"$entry"
  mkdir -p 'd%x'
  run 0 --record "$name" --frames 4 --seed 3 --force
  IFS=: read -ra files <<<"$made"
  for file in "${files[@]}"; do
    [ -s "$file" ] || fail "--record $name: $file was not made: $(listing) / $(ls -A 'd%x')"
  done
  rm -rf -- ./* ./.[!.]* 2>/dev/null
done
# A name one byte too long is refused before the recording starts.
start=$SECONDS
for name in "n$long255" "${long255%.gif}%d.png"; do
  run 73 --record "$name" --seconds 100000
done
[ $((SECONDS - start)) -lt 30 ] || fail "names too long were refused only after $((SECONDS - start)) s"
run 7 --headless --frames 3 --trace "$long255" --force
[ "$(listing)" = "$long255 " ] || fail "a 255-byte trace name: $(listing)"
rm -f -- "$long255"

# --- Never onto a FIFO; a replaced file keeps its permissions ------------------------------------------
mkfifo fifo.gif fifo.png
before=$(state)
run 73 --record fifo.gif --frames 3 --force
run 73 --export-scene 3 fifo.png
[ "$(state)" = "$before" ] || fail "a FIFO was replaced: $(listing)"
rm -f fifo.gif fifo.png
for words in "--record kept.gif --frames 3 --force" "--record kept.png --frames 3 --force" \
  "--export-scene 3 kept.pgm"; do
  file=${words#* }
  file=${file%% *}
  [ "${words%% *}" = --export-scene ] && file=kept.pgm
  echo old >"$file" && chmod 640 "$file"
  # shellcheck disable=SC2086
  run 0 $words
  [ "$(head -c 3 "$file")" != old ] || fail "$words: not replaced"
  [ "$(stat -c %a "$file")" = 640 ] || fail "$words: mode $(stat -c %a "$file"), expected 640"
  rm -f "$file"
done
[ -z "$(ls -A)" ] || fail "left behind: $(listing)"
echo "ok: sequences replaced whole, colliding outputs, traces, names, FIFOs, permissions"
