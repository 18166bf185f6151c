#!/usr/bin/env bash
# Standard input, output and error as a hostile user leaves them: closed (so that the first file the
# program opens would get the descriptor), full, or a pipe nobody reads. Every host that runs without a
# display is tried: headless, the recorder and scene export (when built). Each case checks the exit
# status, what is on disk afterwards (hidden files included) and that the run ended within a bound.
set -u
. "$(dirname "$0")/harness.bash"
need python3
e2e_init "$@"
cd "$work" || exit 1
if "$glimmora" --help | grep -q -- '--record FILE'; then
  recorder=yes
else
  recorder=no
  echo "note: this glimmora was built without the recorder: only the headless cases run"
fi
have() { command -v "$1" >/dev/null; }

# Checks of the files a case makes. Each gets the file's name.
json_lines() {
  python3 -c 'import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert lines, "empty"
for line in lines: json.loads(line)
assert json.loads(lines[-1])["event"] == "end", lines[-1][:80]' "$1"
}
gif() { [ "$(head -c 6 "$1")" = GIF89a ] && { ! have gifsicle || gifsicle --info "$1" >/dev/null 2>&1; }; }
png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] && { ! have pngcheck || pngcheck -q "$1" >/dev/null; }; }
mp4() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" >/dev/null 2>&1; }

# --- Closed standard descriptors -------------------------------------------------------------------
# label | expected status | file made | its check | the command's words
cases=("headless|8|t.jsonl|json_lines|--headless --frames 30 --seed 3 --trace t.jsonl")
if [ "$recorder" = yes ]; then
  cases+=("gif|0|a.gif|gif|--record a.gif --frames 30 --seed 3"
    "png|0|a.png|png|--record a.png --frames 30 --seed 3"
    "sequence|0|s000.png|png|--record s%03d.png --frames 3 --seed 3"
    "gif and trace|0|t.jsonl|json_lines|--record a.gif --frames 30 --seed 3 --trace t.jsonl"
    "export|0|e.png|png|--export-scene 3 e.png")
  have ffprobe && cases+=("mp4|0|a.mp4|mp4|--record a.mp4 --frames 30 --seed 3")
fi
for entry in "${cases[@]}"; do
  IFS='|' read -r label expected file check words <<<"$entry"
  for fd in 0 1 2; do
    case="$label with descriptor $fd closed"
    # shellcheck disable=SC2086
    (eval "exec $fd>&-" && exec timeout 60 "$glimmora" $words) >/dev/null 2>&1
    status=$?
    [ "$status" -eq "$expected" ] || fail "$case: status $status, expected $expected"
    [ -f "$file" ] && "$check" "$file" || fail "$case: $file is missing or not valid"
    grep -q 'GlimMora version' "$file" 2>/dev/null && fail "$case: the banner went into $file"
    rm -f -- "$file" a.gif s00[0-9].png
    [ -z "$(ls -A)" ] || fail "$case: left behind: $(ls -A | tr '\n' ' ')"
    rm -rf -- ./* ./.[!.]* 2>/dev/null
  done
done

# --- Standard output that cannot be written -----------------------------------------------------------
# Exit status 74 with one message, nothing on disk, and the run ends early rather than at its end.
expect_io_failure() {  # label, then the words
  local label=$1
  shift
  timeout 60 "$glimmora" "$@" >/dev/full 2>err.txt
  local status=$?
  [ "$status" -eq 74 ] || fail "$label: status $status, expected 74: $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q '^glimmora: cannot write to standard output: No space left on device$' err.txt ||
    fail "$label: message: $(cat err.txt)"
  rm -f err.txt
  [ -z "$(ls -A)" ] || fail "$label: left behind: $(ls -A | tr '\n' ' ')"
}
if [ -w /dev/full ]; then
  expect_io_failure "headless" --headless --frames 10
  # Four billion frames would take hours: the run ends as soon as the banner cannot be written.
  expect_io_failure "a long headless run" --headless --frames 4000000000
  expect_io_failure "headless with a trace" --headless --frames 10 --trace t.jsonl
  expect_io_failure "--help" --help
  expect_io_failure "--version" --version
  if [ "$recorder" = yes ]; then
    expect_io_failure "a long recording" --record a.gif --seconds 100000
    expect_io_failure "a sequence" --record 's%03d.png' --seconds 100000
    # Export writes nothing to standard output: a full one does not matter.
    "$glimmora" --export-scene 3 e.png >/dev/full 2>err.txt || fail "export with a full standard output: $(cat err.txt)"
    rm -f e.png err.txt
  fi
else
  echo "note: no /dev/full here: the full-output cases are left out"
fi
# A pipe whose reader has gone: the failed write is reported (SIGPIPE is ignored during a run).
timeout 60 "$glimmora" --headless --frames 2000 2>err.txt | head -c 1 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 74 ] && grep -q 'Broken pipe' err.txt || fail "closed pipe: status $status: $(cat err.txt)"
rm -f err.txt

# --- Control characters in names are shown escaped in messages ------------------------------------------
esc=$'\e' cr=$'\r'
names=("$esc]0;pwned$esc\\/t.jsonl|--headless --frames 3 --trace" "$esc[31mred/t.jsonl|--headless --frames 3 --trace")
[ "$recorder" = yes ] && names+=("$esc[2J/a.gif|--frames 3 --record" "x${cr}y/a.png|--frames 3 --record")
for entry in "${names[@]}"; do
  IFS='|' read -r name words <<<"$entry"
  # shellcheck disable=SC2086
  "$glimmora" $words "$name" >/dev/null 2>err.txt
  status=$?
  [ "$status" -eq 73 ] || fail "name with control characters: status $status: $(cat -v err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "name with control characters: not one line: $(cat -v err.txt)"
  LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' err.txt && fail "raw control characters on stderr: $(cat -v err.txt)"
  grep -qF '\x1b' err.txt || grep -qF '\x0d' err.txt || fail "the name is not shown escaped: $(cat -v err.txt)"
  rm -f err.txt
done
[ -z "$(ls -A)" ] || fail "control characters: left behind: $(ls -A | cat -v | tr '\n' ' ')"

e2e_finish "hostile_streams: all checks passed"
