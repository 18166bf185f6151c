#!/usr/bin/env bash
# glimmora.exe under Wine is the same program as the Linux build: its headless traces equal the Linux
# program's byte for byte (seeds, keys, P and C, scene changes), and so do exported scenes, the flash
# report and the errors; file names beyond ASCII work; Ctrl+C ends a run as Escape does.
# Usage: windows_trace.sh WINDOWS-PROGRAMS-FOLDER NATIVE-PROGRAM
set -uo pipefail
. "$(dirname "$0")/../wine/fixed_addresses.bash"
. "$(dirname "$0")/harness.bash"
. "$(dirname "$0")/windows.bash"
need cmp
windows_init "$@"
[ -x "$native" ] || { echo "skipped: no Linux program to compare with (${native:-none given})" >&2; exit 77; }
cd "$work" || exit 1

# Runs the same command line on both programs, each in a folder of its own; the exit statuses, standard
# output and error, and the files written must be the same.
same() {
  local name=$1
  shift
  mkdir -p "$name/linux" "$name/windows"
  (cd "$name/linux" && "$native" "$@" >out 2>err)
  local linux=$?
  (cd "$name/windows" && win glimmora.exe "$@" >out 2>err)
  local windows=$?
  [ "$windows" = "$linux" ] || fail "$name: exit status $windows on Windows, $linux on Linux"
  local file
  for file in $(cd "$name/linux" && ls -A); do
    [ -e "$name/windows/$file" ] || { fail "$name: Windows wrote no $file"; continue; }
    cmp -s "$name/linux/$file" "$name/windows/$file" || fail "$name: $file differs"
  done
  [ "$(cd "$name/linux" && ls -A)" = "$(cd "$name/windows" && ls -A)" ] ||
    fail "$name: other files: $(cd "$name/windows" && ls -A | tr '\n' ' ')"
}

# name | command line (the banners carry each build's own time: --quiet, or no banner at all)
while IFS='|' read -r name line; do
  [ -n "$name" ] || continue
  eval "set -- $line"
  same "$name" "$@"
done <<'TABLE'
seed1_two_scenes|--headless --quiet --seed 1 --frames 1200 --trace t.jsonl
seed7_short_scenes|--headless --quiet --seed 7 --frames 900 --trace t.jsonl P300
keys_next_scene|--headless --quiet --seed 42 --frames 600 --keys 100:1,130:1,400:1 --trace t.jsonl
escape_key|--headless --quiet --seed 5 --frames 1000 --keys 250:esc --trace t.jsonl
wait_and_scenes|--headless --quiet --seed 9 --frames 700 --trace t.jsonl C10 P200
gentle_scene25|--headless --quiet --seed 65535 --scene 25 --gentle --frames 500 --trace t.jsonl
flash_report|--flash-report --json --seed 3 --frames 200
export_pgm|--export-scene 25 s25.pgm
export_pgm_first|--export-scene 0 s0.pgm
bad_option|--bogus
bad_value|--headless --frames many
TABLE

# A bad option: 64 and the message of the Linux program, word for word.
[ "$(cat bad_option/windows/err)" = "glimmora: unknown option '--bogus' (see 'glimmora --help')" ] ||
  fail "bad option: $(cat bad_option/windows/err)"
win glimmora.exe --bogus >/dev/null 2>&1
[ $? = 64 ] || fail "a bad option does not exit with 64"

# An existing trace is not replaced without --force (73, the same message), and is with it.
mkdir -p exists/linux exists/windows
echo old >exists/linux/t.jsonl
echo old >exists/windows/t.jsonl
same exists --headless --quiet --seed 1 --frames 10 --trace t.jsonl
[ "$(cat exists/windows/t.jsonl)" = old ] || fail "an existing trace was replaced without --force"
grep -q "already exists; use --force to replace it" exists/windows/err || fail "existing trace: $(cat exists/windows/err)"
same forced --headless --quiet --seed 1 --frames 10 --trace t.jsonl --force

# Names beyond ASCII: a trace and a scene, under their names exactly (and nothing else left beside).
mkdir -p names && cd names || exit 1
trace_name=$'trac\xc3\xa9-\xe6\x99\xaf.jsonl'
scene_name=$'sc\xc3\xa8ne-\xf0\x9f\x8c\x80.pgm'
win glimmora.exe --headless --quiet --seed 1 --frames 1200 --trace "$trace_name"
[ $? = 9 ] || fail "a trace under a name beyond ASCII: exit status"
cmp -s "$trace_name" ../seed1_two_scenes/linux/t.jsonl || fail "the trace under a name beyond ASCII differs"
win glimmora.exe --export-scene 25 "$scene_name" || fail "export under a name beyond ASCII: exit status"
cmp -s "$scene_name" ../export_pgm/linux/s25.pgm || fail "the scene under a name beyond ASCII differs"
[ "$(ls -A | sort)" = "$(printf '%s\n' "$scene_name" "$trace_name" | sort)" ] || fail "names: $(ls -A)"
cd ..

# Ctrl+C (Wine turns SIGINT into the console's Ctrl+C event) ends the run as Escape does: the exit
# message, the status of a run ended by Escape, the trace complete and in place.
mkdir -p ctrl_c && cd ctrl_c || exit 1
wine "$bindir/glimmora.exe" --headless --seed 1 --trace t.jsonl >out 2>err &
pid=$!
spawned+=("$pid")
# The banner is written once the run is under way (an event before that ends the process at once).
wait_for 60 grep -q 'Keys:' out || fail "no banner from the run to interrupt"
kill -INT "$pid"
wait_exit "$pid" 60 || fail "Ctrl+C did not end the run"
[ "$exit_status" = 6 ] || fail "after Ctrl+C: exit status $exit_status, expected 6 (the words)"
grep -q 'Glimmora version 1.21' out || fail "after Ctrl+C: no exit message"
tail -n 2 t.jsonl | head -n 1 | grep -q '"event":"key".*"code":27' || fail "the trace does not end with Escape"
tail -n 1 t.jsonl | grep -q '"event":"end".*"status":6' || fail "the trace does not end with the run's end"
[ "$(ls -A)" = "$(printf '%s\n' err out t.jsonl)" ] || fail "after Ctrl+C: $(ls -A | tr '\n' ' ')"
cd ..

e2e_finish "glimmora.exe under Wine matched the Linux program in every case"
