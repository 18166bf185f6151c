#!/usr/bin/env bash
# Builds Glimmora and runs the whole test suite twice: a release build and an ASan+UBSan build. Then
# the unit tests of the hosts, which run the program, its display and its input on threads of their
# own, once more under ThreadSanitizer (the tsan presets; the test preset picks them by name), a race
# report failing the test that caused it; then the web page's tests in headless Chromium against the
# release build's headless runs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
for preset in release asan; do
  echo "== $preset build" >&2
  cmake --preset "$preset" -DGLIMMORA_TESTS=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests" >&2
  ctest --preset "$preset" -j "$jobs"
done

echo "== tsan build" >&2
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
echo "== tsan tests (window, terminal, recorder, session)" >&2
ctest --preset tsan -j "$jobs"

echo "== web page" >&2
tests/web/run.sh build/release/glimmora

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing" >&2
  scripts/fuzz.sh
fi
