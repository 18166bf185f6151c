#!/usr/bin/env bash
# The headless run end to end: exit status, console texts, the trace file, determinism, errors
# before the start, and Ctrl+C.
# Usage: headless.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
need python3
e2e_init "$@"

# --- A run of 401 frames: the first scene change -----------------------------------------------------
"$glimmora" --headless --frames 401 --seed 7 --trace "$work/a.jsonl" P1000 >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 9 ] || fail "exit status $status, expected 9 (the number of words)"
[ -s "$work/err" ] && fail "unexpected stderr: $(cat "$work/err")"

python3 - "$work/out" "$work/a.jsonl" <<'PY' || fail "console text or trace"
import json, re, sys
out = open(sys.argv[1], 'rb').read().decode()
stamp = r'\(\d\d:\d\d:\d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d \d{4}\)'
banner = re.match(r'GlimMora version 1\.21     ' + stamp + r'\n\n[^\n\r]+\n[^\n\r]+\n', out)
assert banner, 'banner: %r' % out[:200]
rest = out[banner.end():]
assert '\x1b' not in out, 'colour codes in a file'
assert re.fullmatch(r'\n\rGlimmora version 1\.21     ' + stamp + r'\n\r\n\r[^\n\r]+\n\r[^\n\r]+\n\r\n\r'
                    r'email: [^\s@]+@[^\s@]+\n\rwww:   \S+\n\r'
                    r'(\n\rMERRY CHRISTMAS!\n\r|\n\rHAPPY NEW YEAR!\n\r)?', rest), 'exit message: %r' % rest
stamps = re.findall(stamp.replace('(Jan', '(?:Jan'), out)
assert len(stamps) == 2 and stamps[0] == stamps[1], 'build stamps: %r' % stamps

events = [json.loads(line) for line in open(sys.argv[2])]
kinds = [e['event'] for e in events]
assert kinds[:3] == ['upload', 'upload', 'start'], kinds[:3]
assert 0 <= events[2]['scene'] <= 27
uploads = [e for e in events if e['event'] == 'upload']
assert len(uploads) == 2 + 400 + 130, len(uploads)
for e in uploads:
    assert re.fullmatch(r'[0-9a-f]{1536}', e['dac'])
    values = bytes.fromhex(e['dac'])
    assert max(values) <= 63
    assert values[0:3] == b'\0\0\0'
assert all(e['frame'] == 0 for e in uploads[:2])
assert [(e['frame'], e['scene'] in range(28), 20 <= e['width'] <= 119) for e in events if e['event'] == 'choice'] == [(200, True, True)]
assert [e['frame'] for e in events if e['event'] == 'switch'] == [401]
assert sum(1 for e in uploads if e['frame'] == 401) == 130
frames = [e['frame'] for e in events if 'frame' in e]
assert frames == sorted(frames), 'frames out of order'
assert events[-2:] == [{'event': 'key', 'frame': 401, 'code': 27}, {'event': 'end', 'frame': 401, 'status': 9}], events[-2:]
PY

# --- The same seed gives the same run; the trace is the same with the words in another order --------
"$glimmora" P1000 --trace "$work/b.jsonl" --seed 7 --headless --frames 401 >/dev/null 2>&1
cmp -s "$work/a.jsonl" "$work/b.jsonl" || fail "the same seed gave another trace"

# --- Keys: Escape before the first scene is drawn ------------------------------------------------------
"$glimmora" --headless --keys 0:esc --trace "$work/c.jsonl" >/dev/null 2>&1
status=$?
[ "$status" -eq 6 ] || fail "--keys 0:esc: exit status $status, expected 6"
python3 - "$work/c.jsonl" <<'PY' || fail "--keys 0:esc trace"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
assert [e for e in events if e['event'] != 'upload'][1:] == [
    {'event': 'key', 'frame': 1, 'code': 27}, {'event': 'end', 'frame': 1, 'status': 6}], events[-3:]
PY

# --- Errors come before anything starts ----------------------------------------------------------------
expect_error() {
  local code=$1
  shift
  "$glimmora" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$code" ] || fail "$*: exit status $status, expected $code"
  [ -s "$work/out" ] && fail "$*: printed on stdout before failing"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$*: not one line on stderr: $(cat "$work/err")"
  grep -q '^glimmora: ' "$work/err" || fail "$*: message without the program name"
}
expect_error 64 --headless --frames x
expect_error 64 --headless --frames 0
expect_error 64 --headless --seed 70000
expect_error 64 --headless --keys 5
expect_error 64 --headless --bogus
expect_error 64 --headless --trace
expect_error 73 --headless --frames 5 --trace "$work/no/such/dir/t.jsonl"
[ -e "$work/no" ] && fail "a directory was made for the trace"

# --- Ctrl+C ends the run as Escape does ---------------------------------------------------------------
"$glimmora" --headless >"$work/int.out" 2>"$work/int.err" &
pid=$!
# The banner is written once the run is under way (a signal before that ends the process at once).
wait_for 20 test -s "$work/int.out" || fail "no banner from the run to interrupt"
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" -eq 2 ] || fail "after SIGINT: exit status $status, expected 2"
grep -q 'Glimmora version 1.21' "$work/int.out" || fail "after SIGINT: no exit message"

# --- Colours only on a terminal, and never with NO_COLOR -------------------------------------------------
if command -v script >/dev/null; then
  script -qec "'$glimmora' --headless --keys 0:esc" /dev/null >"$work/tty.out" 2>&1 </dev/null
  grep -q $'\x1b\\[0;97mGlimmora version' "$work/tty.out" || fail "no colours on a terminal"
  NO_COLOR=1 script -qec "'$glimmora' --headless --keys 0:esc" /dev/null >"$work/tty.out" 2>&1 </dev/null
  grep -q $'\x1b' "$work/tty.out" && fail "colours despite NO_COLOR"
  grep -q 'Glimmora version' "$work/tty.out" || fail "no exit message with NO_COLOR"
fi

e2e_finish "headless: all checks passed"
