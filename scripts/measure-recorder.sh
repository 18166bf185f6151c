#!/usr/bin/env bash
# Measures how much faster than real time the recorder runs: for each output, the display time
# recorded divided by the wall time the whole run took (start-up, the program, encoding, writing),
# measured in this one run on this machine.
#
# Usage: scripts/measure-recorder.sh [GLIMMORA] [SECONDS]
#   GLIMMORA  the program (default: build/release/glimmora, built if missing)
#   SECONDS   display time to record for GIF and PNG (default 120; video records a quarter of it)
set -euo pipefail
cd "$(dirname "$0")/.."
glimmora=${1:-build/release/glimmora}
seconds=${2:-120}
if [ ! -x "$glimmora" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target glimmora >/dev/null
fi
glimmora=$(cd "$(dirname "$glimmora")" && pwd)/$(basename "$glimmora")
video_seconds=$(awk -v s="$seconds" 'BEGIN {print s / 4}')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# measure LABEL TARGET SECONDS FILE [OPTIONS...]
measure() {
  local label=$1 target=$2 length=$3 file=$4
  shift 4
  local t0 t1
  local status=0
  t0=$(now)
  "$glimmora" --record "$work/$file" --seconds "$length" --seed 1 "$@" >/dev/null || status=$?
  t1=$(now)
  # A run that succeeds exits with its number of words.
  [ "$status" -eq $((7 + $#)) ] || { echo "$label: the recording failed (status $status)" >&2; exit 1; }
  local size
  size=$(du -sk "$work" | cut -f1)
  awk -v l="$label" -v s="$length" -v a="$t0" -v b="$t1" -v t="$target" -v k="$size" 'BEGIN {
    r = s / (b - a);
    printf "%-34s %7.1f s display  %7.2f s wall  %7.1fx real time  (target %sx: %s)  %6.1f MB\n",
      l, s, b - a, r, t, (r >= t ? "met" : "NOT met"), k / 1024 }'
  rm -rf "${work:?}"/*
}

echo "Recorder speed on $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ), load $(cut -d' ' -f1-3 /proc/loadavg)"
measure "GIF 320x200" 50 "$seconds" a.gif
measure "PNG 320x200 (last picture)" 50 "$seconds" a.png
measure "PNG 320x200 sequence (%05d)" 50 "$seconds" 'f%05d.png'
measure "MP4 H.264 1280x960 70 fps" 2 "$video_seconds" a.mp4
measure "MKV H.264 1280x960 70 fps" 2 "$video_seconds" a.mkv
measure "WebM VP9 1280x960 70 fps" 2 "$video_seconds" a.webm
