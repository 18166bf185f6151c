#!/usr/bin/env bash
# Makes the web page's icons (src/hosts/web/page/icons/glimmora-SIZE.png) as the desktop's icons are
# made: the icon scene exported by the program, cut and scaled by the icon tool of a native build.
# The page keeps them in the sources, as its build (Emscripten) cannot run the native tools; the
# browser tests check that they are still what the tools make.
# Usage: scripts/make-web-icons.sh NATIVE-BUILD-DIR   (the folder holding glimmora and glimmora-icon)
set -euo pipefail
build=$(realpath "${1:?usage: scripts/make-web-icons.sh NATIVE-BUILD-DIR}")
cd "$(dirname "$0")/.."
for tool in glimmora glimmora-icon; do
  [ -x "$build/$tool" ] || { echo "make-web-icons.sh: no $tool in $build (a native build with the recorder)" >&2; exit 1; }
done
scene=$(sed -n 's/^set(GLIMMORA_ICON_SCENE \([0-9]*\))$/\1/p' packaging/CMakeLists.txt)
[ -n "$scene" ] || { echo "make-web-icons.sh: GLIMMORA_ICON_SCENE not found in packaging/CMakeLists.txt" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/glimmora" --export-scene "$scene" "$work/scene.png"
"$build/glimmora-icon" "$work/scene.png" "$work/icons" 32 192 512
out=src/hosts/web/page/icons
mkdir -p "$out"
for size in 32 192 512; do
  cp "$work/icons/${size}x${size}/glimmora.png" "$out/glimmora-$size.png"
done
echo "$out: icons of scene $scene at 32, 192 and 512 pixels" >&2
