#!/usr/bin/env bash
# Builds Glimmora (release) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake --preset release -DGLIMMORA_TESTS=OFF -DGLIMMORA_BENCH=OFF >/dev/null
cmake --build --preset release --target glimmora >/dev/null
exec build/release/glimmora "$@"
