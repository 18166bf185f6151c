#!/usr/bin/env bash
# Serves the web page built by scripts/build-web.sh on this machine only: http://127.0.0.1:PORT/
# Usage: serve-web.sh [PORT]   (default 8070)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/web/index.html ] || { echo "build/web is empty: run scripts/build-web.sh first" >&2; exit 1; }
port=${1:-8070}
echo "Serving build/web on http://127.0.0.1:$port/ (Ctrl+C stops)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
