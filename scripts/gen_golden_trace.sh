#!/usr/bin/env bash
# Writes tests/data/golden_trace.jsonl anew: the trace of the seeded headless run whose words are the
# one line of tests/data/golden_trace.args, the same run that tests/golden_trace_test.cpp makes
# in-process and compares line by line with the file.
#
# Run it only when a change in the program's behaviour is meant, then look at `git diff --stat` and
# `git diff tests/data/golden_trace.jsonl` (which events moved) and commit the file with the change.
#
#   scripts/gen_golden_trace.sh [GLIMMORA]
#
# GLIMMORA is the executable to run; by default build/release/glimmora, else build/debug/glimmora.
set -euo pipefail
cd "$(dirname "$0")/.."

exe=${1:-}
if [ -z "$exe" ]; then
  for candidate in build/release/glimmora build/debug/glimmora; do
    if [ -x "$candidate" ]; then
      exe=$candidate
      break
    fi
  done
fi
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "no glimmora executable: build one (cmake --build build/debug --target glimmora) or name it" >&2
  exit 1
fi

read -r -a words <tests/data/golden_trace.args
out=tests/data/golden_trace.jsonl
# A name in a folder of its own: the trace, like every output, does not replace a file unasked.
tmpdir=$(mktemp -d)
trap 'rm -rf "$tmpdir"' EXIT
tmp=$tmpdir/trace.jsonl

# The exit status of a run is the count of the words on its command line: the program's name,
# --headless, --trace and its file, and the run's own words. Anything else means it went wrong.
status=0
"$exe" --headless "${words[@]}" --trace "$tmp" >/dev/null || status=$?
if [ "$status" -ne $((${#words[@]} + 4)) ]; then
  echo "$exe --headless ${words[*]} ended with status $status" >&2
  exit 1
fi
cp "$tmp" "$out"
echo "$out: $(wc -l <"$out") lines, $(wc -c <"$out") bytes" >&2
