#!/usr/bin/env bash
# The window with standard input, output or error closed when it starts: the connection to the display
# must not take one of their numbers (the banner would go into it), so the run goes as usual and ends
# after its frames, within a bound.
# Usage: window_closed_output.sh PATH-TO-GLIMMORA
set -uo pipefail
. "$(dirname "$0")/harness.bash"
SCREEN=1024x768x24

tests() {
  local closed
  # Which of 0, 1 and 2 are closed; the others go to files.
  for closed in 0 1 2 012; do
    rm -f "$work/out" "$work/err"
    local before=$failures
    (
      [[ $closed == *0* ]] && exec 0<&-
      [[ $closed == *1* ]] && exec 1>&- || exec 1>"$work/out"
      [[ $closed == *2* ]] && exec 2>&- || exec 2>"$work/err"
      exec "$glimmora" --windowed --frames 100 --seed 3
    ) &
    local pid=$!
    spawned+=("$pid")
    if ! wait_exit "$pid" 30; then
      fail "descriptors $closed closed: the run did not end within 30 s"
      kill -KILL "$pid" 2>/dev/null
      continue
    fi
    # Status: the word count (glimmora --windowed --frames 100 --seed 3).
    [ "$exit_status" -eq 6 ] || fail "descriptors $closed closed: exit status $exit_status, expected 6"
    if [[ $closed != *1* ]]; then
      grep -q 'Glimmora version 1.21' "$work/out" || fail "descriptors $closed closed: no exit message"
    fi
    if [[ $closed != *2* ]] && [ -s "$work/err" ]; then
      fail "descriptors $closed closed: unexpected stderr: $(cat "$work/err")"
    fi
    [ "$failures" = "$before" ] && echo "ok: descriptors $closed closed: the run ended with status $exit_status"
  done
}

window_main "$@"
