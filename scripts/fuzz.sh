#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a bounded time, starting from
# the seed inputs in fuzz/corpus/<target>/. Fails on any crash, sanitizer report or broken check.
# Usage: scripts/fuzz.sh [total seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

total=${1:-60}
jobs=2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

targets=(build/fuzz/fuzz/fuzz_*)
if [ ! -x "${targets[0]}" ]; then
  echo "fuzz: no fuzz targets were built" >&2
  exit 1
fi
per_target=$(( total / ${#targets[@]} ))
[ "$per_target" -ge 1 ] || per_target=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for target in "${targets[@]}"; do
  name=${target##*/fuzz_}
  corpus="$work/corpus-$name"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && cp fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  echo "== fuzzing $name for ${per_target}s" >&2
  log="$work/$name.log"
  if ! "$target" -max_total_time="$per_target" -print_final_stats=1 -artifact_prefix="$work/" \
      -max_len=4096 "$corpus" >"$log" 2>&1; then
    echo "fuzz: $name failed:" >&2
    tail -n 60 "$log" >&2
    for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [ -e "$crash" ] || continue
      mkdir -p build/fuzz/artifacts
      cp "$crash" build/fuzz/artifacts/
      echo "fuzz: input kept as build/fuzz/artifacts/${crash##*/}" >&2
    done
    status=1
    continue
  fi
  runs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}')
  echo "fuzz: $name: ${runs:-?} executions in ${per_target}s, no failures" >&2
done
exit "$status"
