#!/usr/bin/env bash
# Installs the browser tests' one npm package (the pinned playwright-core of package-lock.json) when it
# is missing. It drives the system's Chromium; it never downloads a browser.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -f node_modules/playwright-core/package.json ]; then
  echo "Installing playwright-core (npm ci)" >&2
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >&2
fi
