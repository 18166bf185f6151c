#!/usr/bin/env bash
# Measures how much faster than real time the recorder runs: for each output, the display time
# recorded divided by the wall time the whole run took (start-up, the program, encoding, writing),
# and divided by the processor time it took, measured in this one run on this machine.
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

# measure LABEL TARGET SECONDS FILE [OPTIONS...]
# Prints the display time per second of wall time (the speed a user sees, which depends on what else
# the machine is doing) and per second of processor time (the recorder's and ffmpeg's, all threads).
measure() {
  local label=$1 target=$2 length=$3 file=$4
  shift 4
  local status=0 times
  { TIMEFORMAT='%R %U %S'; time "$glimmora" --record "$work/$file" --seconds "$length" --seed 1 "$@" \
    >/dev/null 2>"$work/err.txt"; } 2>"$work/time.txt" || status=$?
  times=$(cat "$work/time.txt")
  # A recording that succeeds exits with 0.
  [ "$status" -eq 0 ] || { echo "$label: the recording failed (status $status): $(cat "$work/err.txt")" >&2; exit 1; }
  rm -f "$work/err.txt" "$work/time.txt"
  local size
  size=$(du -sk "$work" | cut -f1)
  set -- $times
  awk -v l="$label" -v s="$length" -v w="$1" -v c="$(awk -v u="$2" -v y="$3" 'BEGIN {print u + y}')" \
    -v t="$target" -v k="$size" 'BEGIN {
    r = s / w;
    printf "%-30s %6.1f s display %6.2f s wall %6.1fx real time (target %sx: %-7s) %6.2f s CPU %6.1fx per CPU s %7.1f MB\n",
      l, s, w, r, t, (r >= t ? "met" : "NOT met"), c, s / c, k / 1024 }'
  rm -rf "${work:?}"/*
}

echo "Recorder speed on $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ), load $(cut -d' ' -f1-3 /proc/loadavg)"
measure "GIF 320x200" 50 "$seconds" a.gif
measure "PNG 320x200 (last picture)" 50 "$seconds" a.png
measure "PNG 320x200 sequence (%05d)" 50 "$seconds" 'f%05d.png'
measure "MP4 H.264 1280x960 70 fps" 2 "$video_seconds" a.mp4
measure "MKV H.264 1280x960 70 fps" 2 "$video_seconds" a.mkv
measure "WebM VP9 1280x960 70 fps" 2 "$video_seconds" a.webm
