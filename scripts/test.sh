#!/usr/bin/env bash
# Builds Glimmora and runs the whole test suite twice: a release build and an ASan+UBSan build; then the
# web page's tests in headless Chromium against the release build's headless runs.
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

echo "== web page" >&2
tests/web/run.sh build/release/glimmora

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing" >&2
  scripts/fuzz.sh
fi
