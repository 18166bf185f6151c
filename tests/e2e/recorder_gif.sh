#!/usr/bin/env bash
# Recording to GIF, checked with gifsicle and ImageMagick: frames, size, loop, a colour table per
# frame, delays that add up to the display time, byte-identical output for one seed, and black
# frames at the bottom of a fade between two scenes.
set -u
. "$(dirname "$0")/harness.bash"
for tool in gifsicle convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
e2e_init "$@"
. "$(dirname "$0")/recorder_common.bash"

# --- A seeded recording of 3 seconds --------------------------------------------------------------
rec --record a.gif --seconds 3 --seed 7
[ -s a.gif ] || fail "no a.gif"
[ ! -s err.txt ] || fail "unexpected messages: $(cat err.txt)"
gifsicle --info a.gif >info.txt 2>&1 || fail "gifsicle cannot read a.gif: $(cat info.txt)"
images=$(sed -n 's/^\* a.gif \([0-9]*\) images$/\1/p' info.txt)
[ -n "$images" ] && [ "$images" -gt 50 ] || fail "too few frames: $(head -3 info.txt)"
grep -q '^  logical screen 320x200$' info.txt || fail "not 320x200"
grep -q '^  loop forever$' info.txt || fail "does not loop"
[ "$(grep -c '^  + image #[0-9]* 320x200$' info.txt)" -eq "$images" ] || fail "frames are not all 320x200"
[ "$(grep -c 'local color table \[256\]' info.txt)" -eq "$images" ] || fail "not every frame has its 256 colours"
! grep -q 'global color table' info.txt || fail "a global colour table"
# Delays: each at least 0.02 s (at most 50 frames a second), adding up to the 3 seconds.
total=$(grep -o 'delay [0-9.]*s' info.txt | awk '{d = $2; sub(/s$/, "", d); c = int(d * 100 + 0.5);
  if (c < 2) short++; sum += c} END {print sum, short + 0}')
set -- $total
[ "$2" -eq 0 ] || fail "$2 frames shorter than 0.02 s"
[ "$(grep -c 'delay' info.txt)" -eq "$images" ] || fail "frames without a delay"
[ "$1" -ge 297 ] && [ "$1" -le 303 ] || fail "delays add up to $1 hundredths, expected 300"
# ImageMagick reads the same frames and delays.
[ "$(convert a.gif -format '%T\n' info: | awk '{s += $1} END {print s}')" -eq "$1" ] || fail "ImageMagick disagrees on the delays"

# --- The same seed gives the same file, byte for byte ---------------------------------------------
rec --record b.gif --seconds 3 --seed 7
cmp -s a.gif b.gif || fail "two recordings with seed 7 differ"
rec --record c.gif --seconds 3 --seed 8
! cmp -s a.gif c.gif || fail "seeds 7 and 8 give the same recording"

# --- --frames: the display time of exactly those frames -------------------------------------------
# The screen opens 10 ms in (display time starts at refresh 1); the two start-up uploads take refreshes
# 1 and 2, frame k uploads at refresh 3k and then waits 30 ms, and after frame 70 the program ends
# 30 ms past refresh 210: 209 refreshes of 14.268 ms and 30 ms, 3.012 s.
rec --record frames.gif --frames 70 --seed 4
frames_total=$(gifsicle --info frames.gif | grep -o 'delay [0-9.]*s' | awk '{d = $2; sub(/s$/, "", d); s += int(d * 100 + 0.5)} END {print s}')
[ "$frames_total" -eq 301 ] || fail "--frames 70 recorded $frames_total hundredths, expected 301"

# --- A scene change: the screen fades to black between the two scenes -----------------------------
# P3: the next scene is chosen after frame 1 and drawn during the next 200 frames (about 2.9 s at one
# frame per refresh); then the fade out, the page switch and the fade in.
rec --record fade.gif --seconds 6 --seed 3 P3
# Per frame: the brightest channel value in it (0 is black).
convert fade.gif -coalesce -format '%[max]\n' info: >max.txt || fail "ImageMagick cannot read fade.gif"
awk 'BEGIN {state = 0}
  # state 0: before the first scene shows; 1: scene shown; 2: black after it; 3: a scene again.
  { if ($1 > 0) { if (state == 0) state = 1; else if (state == 2) state = 3 }
    else if (state == 1) state = 2 }
  END { exit state == 3 ? 0 : 1 }' max.txt || fail "no black frames between two lit scenes: $(tr '\n' ' ' <max.txt | head -c 2000)"
echo "ok: $images frames, delays $1 hundredths; fade to black seen"
