#!/usr/bin/env bash
# Glimmora for Windows in one command: glimmora.exe, glimmora.scr, the zip of the two for installing
# by hand (glimmora-windows-VERSION.zip) and the installer (glimmora-setup-VERSION.exe), all in one
# folder, cross-built here with mingw-w64 and NSIS.
#
# Usage: scripts/windows.sh [OUTDIR]     (OUTDIR: build/windows/dist unless given)
#
# It installs the Debian packages it needs when run as root (otherwise it prints the apt-get line and
# stops), builds the two tools that cut the icon from a scene natively in build/windows-tools (a small
# build: scene export with PNG, no window, terminal, recording or tests), then the `windows` preset in build/windows with them.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
. scripts/deps.sh
ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}"

out=${1:-build/windows/dist}
tools=build/windows-tools

echo "== the icon's tools (native, $tools)" >&2
cmake -S . -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_TESTS=OFF -DGLIMMORA_BENCH=OFF \
  -DGLIMMORA_EXPORT=ON -DGLIMMORA_EXPORT_PNG=ON -DGLIMMORA_RECORDER=OFF -DGLIMMORA_WINDOW=OFF \
  -DGLIMMORA_GUEST=OFF -DGLIMMORA_TERMINAL=OFF -DGLIMMORA_WEB_PARTS=OFF >/dev/null
cmake --build "$tools" --target glimmora glimmora_icon

echo "== the Windows build (build/windows)" >&2
cmake --preset windows -Wno-dev -DGLIMMORA_HOST_TOOLS="$PWD/$tools" >/dev/null
cmake --build --preset windows --target glimmora glimmora_scr glimmora_windows_packages

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build/windows/CMakeCache.txt)
files=(glimmora.exe glimmora.scr "glimmora-windows-$version.zip" "glimmora-setup-$version.exe")
mkdir -p "$out"
for file in "${files[@]}"; do
  [ -f "build/windows/$file" ] || { echo "windows.sh: the build made no build/windows/$file" >&2; exit 1; }
  cp "build/windows/$file" "$out/$file.part"
  mv "$out/$file.part" "$out/$file"
done
echo "$out: (in $((SECONDS - start)) s)" >&2
(cd "$out" && ls -l "${files[@]}") >&2
