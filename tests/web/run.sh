#!/usr/bin/env bash
# The web page's tests in headless Chromium: builds the page, installs what the tests need (the
# emscripten and chromium packages, the pinned playwright-core), and runs tests/web/test.mjs against
# the page served on 127.0.0.1. The native program (its headless trace is the reference; the icon
# tool beside it makes the page's icons to compare) is the argument; tests/web/hostile.mjs checks the
# page as scripts/serve-web.sh serves it (caching, a rebuilt page, the copy kept for offline use,
# hostile addresses). Nothing is skipped: a browser that cannot start fails the run with the reason.
# Usage: tests/web/run.sh PATH-TO-NATIVE-GLIMMORA
set -euo pipefail
native=$(realpath "${1:?usage: tests/web/run.sh PATH-TO-NATIVE-GLIMMORA}")
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
command -v npm >/dev/null || ensure_packages npm
scripts/build-web.sh
tests/web/install.sh
node tests/web/hostile.mjs build/web
exec node tests/web/test.mjs build/web "$native"
