#!/usr/bin/env bash
# Recording to video through ffmpeg, checked with ffprobe: codec, size, frame rate, frame count and a
# duration equal to --seconds; a missing ffmpeg and an ffmpeg that fails are clear errors that leave
# no file.
set -u
. "$(dirname "$0")/harness.bash"
command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null || { echo "SKIP: ffmpeg is not installed"; exit 77; }
e2e_init "$@"
. "$(dirname "$0")/recorder_common.bash"

# probe FILE: codec width height frame-rate frames duration
probe() {
  local stream format
  stream=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 "$1") || return 1
  format=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1") || return 1
  echo "$stream,$format" | tr ',' ' '
}

# check FILE CODEC WIDTH HEIGHT FPS SECONDS
check() {
  local got
  got=$(probe "$1") || fail "ffprobe cannot read $1"
  set -- "$@" $got
  [ "$7" = "$2" ] || fail "$1: codec $7, expected $2"
  [ "$8" = "$3" ] && [ "$9" = "$4" ] || fail "$1: size $8x$9, expected $3x$4"
  [ "${10}" = "$5/1" ] || fail "$1: frame rate ${10}, expected $5/1"
  local frames=${11} duration=${12}
  [ "$frames" -eq "$(awk -v s="$6" -v f="$5" 'BEGIN {printf "%d", s * f + 0.5}')" ] || fail "$1: $frames frames for $6 s at $5"
  awk -v d="$duration" -v s="$6" -v f="$5" 'BEGIN {e = d - s; if (e < 0) e = -e; exit e <= 1 / f + 0.001 ? 0 : 1}' ||
    fail "$1: duration $duration, expected $6"
}

rec --record a.mp4 --seconds 3 --seed 5
check a.mp4 h264 1280 960 70 3
rec --record b.webm --seconds 2 --seed 5 --size 640x480 --fps 30
check b.webm vp9 640 480 30 2
rec --record c.mkv --seconds 1.5 --seed 5 --scale 1
check c.mkv h264 320 240 70 1.5

# The picture is there: a frame from the middle is neither black nor empty.
ffmpeg -v error -ss 2 -i a.mp4 -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null |
  od -An -tu1 -v | awk '{for (i = 1; i <= NF; i++) if ($i > 40) lit++} END {exit lit > 10000 ? 0 : 1}' ||
  fail "the middle of a.mp4 is dark"

# Odd sizes cannot be encoded in 4:2:0: refused before anything starts.
"$glimmora" --record odd.mp4 --seconds 1 --size 641x480 >/dev/null 2>err.txt
[ $? -eq 64 ] && grep -q 'even' err.txt || fail "odd size not refused clearly: $(cat err.txt)"
[ ! -e odd.mp4 ] || fail "odd.mp4 left behind"

# No ffmpeg: a clear error saying how to install it, and no file.
mkdir bin
PATH="$work/bin" "$glimmora" --record none.mp4 --seconds 1 >/dev/null 2>err.txt
status=$?
[ "$status" -eq 69 ] || fail "missing ffmpeg gave status $status"
[ "$(wc -l <err.txt)" -eq 1 ] && grep -q 'apt-get install ffmpeg' err.txt || fail "missing ffmpeg message: $(cat err.txt)"
[ -z "$(ls | grep none)" ] || fail "files left without ffmpeg: $(ls)"

# An ffmpeg that gives up part-way: its complaint is reported, nothing is left.
cat >bin/ffmpeg <<'SCRIPT'
#!/bin/sh
head -c 3000000 >/dev/null
echo "Conversion failed: out of fairy dust" >&2
exit 1
SCRIPT
chmod +x bin/ffmpeg
PATH="$work/bin:$PATH" "$glimmora" --record broken.mp4 --seconds 5 >/dev/null 2>err.txt
status=$?
[ "$status" -ne 0 ] || fail "a failing ffmpeg went unnoticed"
[ "$(wc -l <err.txt)" -eq 1 ] && grep -q 'fairy dust' err.txt || fail "ffmpeg's complaint not reported: $(cat err.txt)"
[ -z "$(ls | grep broken)" ] || fail "files left by a failed ffmpeg: $(ls)"
echo "ok: mp4, webm, mkv; missing and failing ffmpeg"
