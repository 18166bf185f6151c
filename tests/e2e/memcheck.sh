#!/usr/bin/env bash
# The program under valgrind's memcheck: short recordings of each kind and a short headless run with a
# trace, each through a scene change with its fades. Any error (a byte never set that reaches a
# decision, an output or a system call; a read or write out of bounds) fails the run.
set -u
. "$(dirname "$0")/harness.bash"
need valgrind
e2e_init "$@"
if grep -qa -e __asan_init -e __tsan_init "$glimmora"; then
  echo "SKIP: this glimmora is built with a sanitizer, which cannot run under valgrind"
  exit 77
fi
cd "$work" || exit 1

# P3: the next scene is chosen after the first frame, drawn over 200 frames and faded in at frame 202.
# expected status | words
cases=("9|--headless --frames 210 --seed 3 P3 --trace t.jsonl")
if "$glimmora" --help | grep -q -- '--record FILE'; then
  cases+=("0|--record a.gif --frames 210 --seed 3 P3" "0|--record a.png --frames 30 --seed 3"
    "0|--record s%03d.png --frames 12 --seed 3" "0|--export-scene 5 e.png")
  command -v ffmpeg >/dev/null && cases+=("0|--record a.mp4 --frames 20 --seed 3 --size 320x240")
fi
for entry in "${cases[@]}"; do
  IFS='|' read -r expected words <<<"$entry"
  start=$SECONDS
  # shellcheck disable=SC2086
  timeout 900 valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --log-file=vg.txt \
    "$glimmora" $words >/dev/null 2>err.txt
  status=$?
  if [ "$status" -ne "$expected" ] || ! grep -q 'ERROR SUMMARY: 0 errors' vg.txt; then
    fail "$words: status $status (expected $expected): $(cat err.txt)"
    grep -A30 -m1 -E '^==[0-9]+== (Conditional|Use of uninit|Syscall param|Invalid)' vg.txt >&2
    grep 'ERROR SUMMARY' vg.txt >&2
  else
    echo "ok: $words ($((SECONDS - start)) s under memcheck)"
  fi
  rm -rf -- ./*
done
e2e_finish "memcheck: no errors"
