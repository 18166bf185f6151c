#!/usr/bin/env bash
# Builds Glimmora and runs its tests in four builds, each choosing its tests by their ctest labels
# (tests/CMakeLists.txt says which test has which):
#   release  every test: the unit tests, the end-to-end scripts (side by side: each keeps to its own X
#            server, terminal and folders), and the checks of timing and hangs and the soak (label
#            slow), which run here only;
#   asan     ASan+UBSan: every test but the slow ones;
#   windows  the Windows programs, cross-built with mingw-w64: the unit tests that apply, through Wine,
#            and the end-to-end scripts of the Windows programs (label windows: tests/e2e/windows_*.sh,
#            which compare with the release build's program), in a Wine prefix made once for the
#            stage with a wineserver that stays for its length;
#   tsan     ThreadSanitizer: the unit tests whose code runs threads (label threads), but not the
#            slow ones, a race report failing the test that caused it;
# then the web page's tests in headless Chromium against the release build's headless runs, and the
# fuzzers. Each stage's time is shown as it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
# stage NAME COMMAND...: runs one stage and says how long it took.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name" >&2
  "$@"
  echo "== $name: $((SECONDS - start)) s" >&2
}
for preset in release asan; do
  cmake --preset "$preset" -DGLIMMORA_TESTS=ON >/dev/null
  stage "$preset build" cmake --build --preset "$preset" -j "$jobs"
  stage "$preset tests" ctest --preset "$preset" -j "$jobs"
done

# The Windows stage: its wineserver is stopped however the tests end.
windows_tests() {
  local prefix=build/windows/wine-prefix status=0
  tests/wine/prefix.sh start "$prefix"
  ctest --preset windows -j "$jobs" || status=$?
  tests/wine/prefix.sh stop "$prefix"
  return "$status"
}
cmake --preset windows >/dev/null
stage "windows build" cmake --build --preset windows -j "$jobs"
stage "windows tests (unit tests through Wine, label windows)" windows_tests

cmake --preset tsan >/dev/null
stage "tsan build" cmake --build --preset tsan -j "$jobs"
stage "tsan tests (label threads)" ctest --preset tsan -j "$jobs"

stage "web page" tests/web/run.sh build/release/glimmora

if [ -x scripts/fuzz.sh ]; then
  stage "fuzzing" scripts/fuzz.sh
fi
