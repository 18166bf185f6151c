#!/usr/bin/env bash
# Builds the web page and measures it in headless Chromium: file sizes, time to the first picture,
# main-thread time per frame in the program and in drawing (WebGL and 2D canvas, two window sizes),
# the program's refresh rate against the wall clock, garbage collections. Reports figures only.
# Usage: measure-web.sh [SECONDS per measurement, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${WEB_TEST_PACKAGES[@]}"
command -v npm >/dev/null || ensure_packages npm
scripts/build-web.sh glimmora_named glimmora_without_asyncify glimmora_asyncify_everywhere
tests/web/install.sh
exec node tests/web/measure.mjs build/web "${1:-10}" build/web-cmake
