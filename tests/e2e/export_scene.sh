#!/usr/bin/env bash
# glimmora --export-scene N FILE from the command line: good exports, and bad input that must fail
# with one message, a usage or file exit code and no file left behind.
set -euo pipefail
. "$(dirname "$0")/harness.bash"
e2e_init "$@"
cd "$work"

# expect_failure CODE WORD... : the command fails with CODE, says one line on stderr and writes nothing.
expect_failure() {
  local code=$1
  shift
  local before after status=0
  before=$(ls -A)
  "$glimmora" "$@" >out.log 2>err.log || status=$?
  after=$(ls -A | grep -v -x -e out.log -e err.log || true)
  [ "$status" -eq "$code" ] || fail "$*: exit status $status, expected $code"
  [ "$(wc -l <err.log)" -eq 1 ] || fail "$*: expected one line on stderr, got: $(cat err.log)"
  grep -q '^glimmora: ' err.log || fail "$*: message does not start with 'glimmora: ': $(cat err.log)"
  [ ! -s out.log ] || fail "$*: wrote to stdout: $(cat out.log)"
  [ "$before" = "$after" ] || fail "$*: files changed from [$before] to [$after]"
  rm -f out.log err.log
}

# Good exports.
"$glimmora" --export-scene 0 zero.pgm || fail "scene 0 to zero.pgm failed"
[ "$(head -c 15 zero.pgm | od -An -c | tr -s ' ')" = " P 5 \n 3 2 0 2 0 0 \n 2 5 5 \n" ] ||
  fail "zero.pgm header: $(head -c 15 zero.pgm | od -An -c)"
[ "$(stat -c %s zero.pgm)" -eq $((15 + 320 * 200)) ] || fail "zero.pgm size $(stat -c %s zero.pgm)"
# Scene 0 has index 1 at the centre (row 100, column 160) and 244 at the top left corner.
[ "$(od -An -tu1 -j $((15 + 100 * 320 + 160)) -N1 zero.pgm | tr -d ' ')" = 1 ] || fail "zero.pgm centre"
[ "$(od -An -tu1 -j 15 -N1 zero.pgm | tr -d ' ')" = 244 ] || fail "zero.pgm corner"

"$glimmora" --export-scene 27 last.png || fail "scene 27 to last.png failed"
if command -v pngcheck >/dev/null; then
  pngcheck -q last.png || fail "pngcheck rejects last.png"
  pngcheck -v last.png | grep -q '320 x 200 image, 8-bit palette' || fail "last.png is not 320x200 indexed"
fi

echo "old" >replace.pgm
"$glimmora" --export-scene 5 replace.pgm || fail "replacing replace.pgm failed"
[ "$(stat -c %s replace.pgm)" -eq $((15 + 320 * 200)) ] || fail "replace.pgm was not replaced whole"
[ "$(ls -A | wc -l)" -eq 3 ] || fail "files left over: $(ls -A)"

# Bad input.
echo "keep me" >keep.pgm
expect_failure 64 --export-scene 28 keep.pgm
expect_failure 64 --export-scene -1 keep.pgm
expect_failure 64 --export-scene abc keep.pgm
expect_failure 64 --export-scene 3
expect_failure 64 --export-scene 3 keep.txt
expect_failure 64 --export-scene 3 picture
expect_failure 73 --export-scene 3 no/such/folder/scene.png
mkdir taken.png
expect_failure 73 --export-scene 3 taken.png
[ "$(cat keep.pgm)" = "keep me" ] || fail "keep.pgm changed"

e2e_finish "export_scene: all checks passed"
