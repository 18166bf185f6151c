#!/usr/bin/env bash
# Recording to PNG, checked with pngcheck and ImageMagick: the last picture as an 8-bit indexed PNG,
# scaled sizes, and numbered sequences with strict patterns.
set -u
. "$(dirname "$0")/harness.bash"
for tool in pngcheck identify; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
e2e_init "$@"
. "$(dirname "$0")/recorder_common.bash"

# --- The picture at the end -----------------------------------------------------------------------
rec --record last.png --frames 30 --seed 11
pngcheck -v last.png >check.txt 2>&1 || fail "pngcheck: $(cat check.txt)"
grep -q '320 x 200 image, 8-bit palette' check.txt || fail "not a 320x200 8-bit palette PNG: $(head -5 check.txt)"
grep -q 'PLTE.*: 256 palette entries' check.txt || fail "not 256 colours: $(grep PLTE check.txt)"
[ "$(identify -format '%[max]' last.png)" -gt 0 ] || fail "the last picture is black"
# The same run again: the same picture.
rec --record again.png --frames 30 --seed 11
cmp -s last.png again.png || fail "the same seed gave a different picture"

# --- Scaled: --scale N is 320N x 240N, --size fits the 4:3 picture inside ---------------------------
rec --record scaled.png --frames 5 --seed 11 --scale 2
[ "$(identify -format '%wx%h' scaled.png)" = 640x480 ] || fail "--scale 2 gave $(identify -format '%wx%h' scaled.png)"
rec --record wide.png --frames 5 --seed 11 --size 800x480
[ "$(identify -format '%wx%h' wide.png)" = 800x480 ] || fail "--size 800x480 gave $(identify -format '%wx%h' wide.png)"
# Bars of 80 columns each side are black; the picture fills 640x480 between them.
[ "$(convert wide.png -crop 80x480+0+0 -format '%[max]' info:)" -eq 0 ] || fail "left bar not black"
[ "$(convert wide.png -crop 80x480+720+0 -format '%[max]' info:)" -eq 0 ] || fail "right bar not black"
[ "$(convert wide.png -crop 640x480+80+0 -format '%[max]' info:)" -gt 0 ] || fail "no picture between the bars"

# --- A numbered sequence: every picture that changed -----------------------------------------------
mkdir seq
rec --record 'seq/f%05d.png' --seconds 1 --seed 11
count=$(ls seq | wc -l)
# One second: 70 refreshes; with the usual frame of three refreshes, about 24 pictures.
[ "$count" -ge 20 ] && [ "$count" -le 71 ] || fail "$count pictures in one second"
[ -f seq/f00000.png ] && [ -f "seq/$(printf 'f%05d.png' $((count - 1)))" ] || fail "names not numbered from 00000: $(ls seq | head -3)"
pngcheck -q seq/*.png >check.txt 2>&1 || fail "pngcheck on the sequence: $(head -5 check.txt)"
# Consecutive pictures differ (only changes are written).
for i in 1 2 3; do
  ! cmp -s "seq/$(printf 'f%05d.png' $i)" "seq/$(printf 'f%05d.png' $((i + 1)))" || fail "pictures $i and $((i + 1)) are the same"
done
# Existing files of the sequence are not replaced without --force, and nothing is added.
before=$(ls seq | md5sum)
"$glimmora" --record 'seq/f%05d.png' --seconds 1 --seed 12 >/dev/null 2>err.txt
[ $? -eq 73 ] || fail "replaced a sequence without --force"
grep -q 'already exist' err.txt || fail "unclear refusal: $(cat err.txt)"
[ "$(ls seq | md5sum)" = "$before" ] || fail "the refused run changed the folder"
rec --record 'seq/f%05d.png' --seconds 1 --seed 12 --force

# --- Number conversions are checked strictly (other names with '%' are plain names) -----------------
for bad in 'x%d%d.png' 'x%5d.png' 'x%012d.png' 'x%d.gif' 'x%d%.png'; do
  "$glimmora" --record "$bad" --frames 3 >/dev/null 2>err.txt
  status=$?
  [ "$status" -eq 64 ] || fail "pattern '$bad' gave status $status: $(cat err.txt)"
done
[ -z "$(ls | grep '^x')" ] || fail "files left by refused patterns: $(ls)"
echo "ok: last picture, scaling, $count pictures in sequence, patterns"
