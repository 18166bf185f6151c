#!/usr/bin/env bash
# Runs a table of command lines against a glimmora executable and writes one record per line: its
# number, exit status, and the SHA-256 of standard output, of standard error and of the files it
# wrote (names and contents), then the command line. Two executables behave the same on these lines
# when their records are equal: `diff` the two outputs.
#
# Each line runs in an empty folder of its own, with standard input from /dev/null, no display, no
# terminal, and a home of its own; the banner's build date and time are replaced by BUILD, so that
# two builds of the same source compare equal.
# Usage: compare-command-lines.sh GLIMMORA OUTPUT
set -u
program=$(realpath "${1:?usage: compare-command-lines.sh GLIMMORA OUTPUT}")
output=${2:?usage: compare-command-lines.sh GLIMMORA OUTPUT}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# $G stands for the executable. Lines are read as shell words.
lines=$(cat <<'TABLE'
$G --help
$G -help
$G --version
$G -version
$G --helps
$G --version extra
$G --bogus
$G -bogus
$G --
$G -
$G ''
$G x
$G P
$G C
$G P0
$G P65536
$G P12x
$G C65536
$G Cx
$G P10 P20
$G --frames
$G --frames 0
$G --frames -1
$G --frames x
$G --frames 99999999999999999999
$G --seed
$G --seed -1
$G --seed 65536
$G --seed 0x10
$G --scene 28
$G --scene -1
$G --scene x
$G --scene
$G --keys
$G --keys x
$G --keys 00,59
$G --keys 1:
$G --keys :1
$G --keys 1:esc,
$G --keys 5:toolong
$G --scale-mode
$G --scale-mode blurry
$G --monitor
$G --monitor x
$G --monitor -1
$G --colors
$G --colors 16
$G --size
$G --size 10
$G --size 0x0
$G --size 100000x100000
$G --scale 0
$G --scale x
$G --fps 0
$G --fps x
$G --seconds -1
$G --seconds x
$G --start -1
$G --window-id
$G --window-id zz
$G --window-id 0x
$G --window-id 0
$G --record
$G --record out.txt --seconds 1
$G --record out.gif
$G --record out.gif --seconds 0
$G --export-scene
$G --export-scene 28 x.png
$G --export-scene 3
$G --export-scene 3 x.txt
$G --export-scene x x.png
$G --scene-frames 0
$G --scene-frames 65536
$G --frame-wait 65536
$G -scene-frames 10 --headless --frames 20 --seed 1
$G -frame-wait 0 --headless --frames 20 --seed 1
$G --headless --terminal
$G --headless --record a.gif
$G --terminal --windowed
$G --root --terminal
$G --json
$G --flash-report --headless
$G --trace
$G --headless --frames 1 --seed 1
$G --headless --frames 10 --seed 1
$G --headless --frames 100 --seed 1
$G --headless --frames 100 --seed 2
$G --headless --frames 100 --seed 65535
$G --headless --frames 300 --seed 7 P50
$G --headless --frames 300 --seed 7 C0
$G --headless --frames 300 --seed 7 P5 C5
$G --headless --frames 200 --seed 9 --scene 4
$G --headless --frames 200 --seed 9 --scene 27
$G --headless --frames 200 --seed 9 --stay
$G --headless --frames 200 --stay --scene 12
$G --headless --frames 200 --seed 3 --gentle
$G --headless --frames 200 --seed 3 --quiet
$G --headless --frames 50 --seed 3 --keys 10:1,20:1
$G --headless --frames 50 --seed 3 --keys 10:esc
$G --headless --frames 50 --seed 3 --keys 0:esc
$G --headless --frames 50 --seed 3 --keys 5:a,6:59
$G --headless --frames 50 --seed 3 --keys 5:00
$G --headless --frames 50 --seed 3 --keys '5: '
$G --headless --seed 3 --keys 30:esc
$G --headless --frames 50 --seed 3 P10 C10 extra words here
$G --headless --frames 50 --seed 3 a b c d e f g h i j k l m n o p
$G --headless --frames 30 --seed 5 --trace t.jsonl
$G --headless --frames 30 --seed 5 --trace t.jsonl --keys 10:1
$G --headless --frames 30 --seed 5 --trace t.jsonl --gentle
$G --headless --frames 30 --seed 5 --trace sub/t.jsonl
$G --headless --frames 30 --seed 5 --trace /dev/null
$G --headless --frames 30 --seed 5 --trace /dev/full
$G --headless --frames 30 --seed 5 --trace -
$G sh -c true
$G --headless --frames 30 --seed 5 --trace t.jsonl --force
$G --headless --frames 30 --seed 5 --trace t.jsonl --quiet P7
$G --headless --frames 40 --seed 6 --scene 2 --trace t.jsonl
$G --flash-report --frames 50 --seed 1
$G --flash-report --frames 50 --seed 1 --json
$G --flash-report --seconds 1 --seed 2
$G --flash-report --seconds 1 --seed 2 --gentle --json
$G --flash-report --frames 50 --seed 1 --scene 5
$G --flash-report --json
$G --json --headless --frames 5
$G --export-scene 0 s0.pgm
$G --export-scene 1 s1.png
$G --export-scene 27 s27.png
$G --export-scene 5 sub/s5.png
$G --export-scene 5 /dev/full
$G --export-scene 5 s5.PNG
$G --record a.gif --seconds 0.5 --seed 1 --size 64x48
$G --record a.png --seconds 0.2 --seed 1 --scale 1
$G --record 'f%03d.png' --frames 3 --seed 1 --size 32x24
$G --record a.gif --frames 5 --seed 1 --fps 10 --size 40x30
$G --record a.gif --seconds 0.3 --start 0.1 --seed 2 --size 40x30
$G --record a.gif --seconds 0.3 --seed 2 --size 40x30 --gentle
$G --record a.gif --seconds 0.3 --seed 2 --size 40x30 --keys 3:1
$G --record sub/a.gif --seconds 1
$G --record /dev/full.gif --seconds 1
$G --record a.gif --seconds 1 --scale 3 --size 10x10
$G
$G P100
$G C5
$G --seed 1
$G --scene 3
$G --gentle
$G --windowed
$G --windowed --scale-mode smooth
$G --monitor all
$G --monitor 1
$G --terminal
$G --terminal --colors truecolor
$G --terminal --colors 256
$G --root
$G -root
$G --window-id 0x1234
$G -window-id 42
$G --root --banner
$G --stay
$G --frames 10
$G --keys 5:esc
$G --quiet
$G --trace t.jsonl
$G --trace t.jsonl --frames 5
TABLE
)

: >"$output"
n=0
G=glimmora  # the first word, dropped below
while IFS= read -r line; do
  [ -z "$line" ] && continue
  n=$((n + 1))
  work="$scratch/$n"
  mkdir -p "$work/home"
  eval "set -- $line"
  shift  # $G
  (cd "$work" && env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 \
    timeout 120 "$program" "$@" </dev/null >"$scratch/out" 2>"$scratch/err")
  status=$?
  stamp='s/([0-9][0-9]:[0-9][0-9]:[0-9][0-9] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4})/(BUILD)/g'
  out=$(sed -E "$stamp" "$scratch/out" | sha256sum | cut -c1-16)
  err=$(sed -E "$stamp" "$scratch/err" | sha256sum | cut -c1-16)
  files=$(cd "$work" && find . -path ./home -prune -o -type f -print | LC_ALL=C sort |
    while IFS= read -r f; do echo "$f"; sed -E "$stamp" "$f" | sha256sum; done | sha256sum | cut -c1-16)
  printf '%d\t%d\t%s\t%s\t%s\t%s\n' "$n" "$status" "$out" "$err" "$files" "$line" >>"$output"
  rm -rf "$work"
done <<<"$lines"
echo "$n command lines run; records in $output" >&2
