#!/usr/bin/env bash
# Builds Glimmora as a web page with Emscripten into build/web: index.html, glimmora.js,
# glimmora.wasm, manifest.json and icons/, the whole page. Further targets of
# src/hosts/web/CMakeLists.txt named as arguments are built too (in build/web-cmake). Installs
# Emscripten with apt-get when it is missing (as root; otherwise prints the command and stops). Serve
# the folder with scripts/serve-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${WEB_BUILD_PACKAGES[@]}"

# Debian's Emscripten runs its JavaScript tools with the system's Node modules, offline.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Emscripten keeps its settings and caches beside the user's home; a home that cannot be written (as
# under some CI users) gets a scratch folder instead.
if [ ! -w "${HOME:-/nonexistent}" ]; then export HOME=$(mktemp -d); fi

cmake_dir=build/web-cmake
out=build/web
emcmake cmake -S src/hosts/web -B "$cmake_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$cmake_dir" -j "$(nproc 2>/dev/null || echo 2)" --target glimmora "$@"

rm -rf "$out"
mkdir -p "$out"
cp "$cmake_dir/index.html" "$cmake_dir/manifest.json" "$cmake_dir/glimmora.js" "$cmake_dir/glimmora.wasm" "$out/"
cp -r "$cmake_dir/icons" "$out/"
js=$(stat -c %s "$out/glimmora.js")
wasm=$(stat -c %s "$out/glimmora.wasm")
echo "build/web: glimmora.js $js bytes, glimmora.wasm $wasm bytes, together $((js + wasm)) bytes" >&2
