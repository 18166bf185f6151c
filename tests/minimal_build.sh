#!/usr/bin/env bash
# Builds the program with every host switched off (and the web page's parts, tests and benchmarks),
# at -O0 into a folder of its own, and checks with ldd that it links against nothing but the C++
# runtime (libstdc++, libm, libgcc_s, libc and the dynamic loader).
# Usage: minimal_build.sh SOURCE-ROOT BUILD-FOLDER
set -u
root=${1:?usage: minimal_build.sh SOURCE-ROOT BUILD-FOLDER}
build=${2:?usage: minimal_build.sh SOURCE-ROOT BUILD-FOLDER}
command -v ldd >/dev/null 2>&1 || { echo "skipped: ldd is not installed"; exit 77; }
switches=(-DGLIMMORA_WINDOW=OFF -DGLIMMORA_GUEST=OFF -DGLIMMORA_TERMINAL=OFF -DGLIMMORA_RECORDER=OFF
  -DGLIMMORA_WEB_PARTS=OFF -DGLIMMORA_TESTS=OFF -DGLIMMORA_BENCH=OFF)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  "${switches[@]}" >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; echo "FAIL: configure"; exit 1; }
cmake --build "$build" --target glimmora >"$build.build.log" 2>&1 ||
  { tail -40 "$build.build.log"; echo "FAIL: build"; exit 1; }
libraries=$(ldd "$build/glimmora" | awk '{print $1}')
echo "$libraries"
others=$(grep -v -E '^(linux-vdso\.so|linux-gate\.so|libstdc\+\+\.so|libm\.so|libgcc_s\.so|libc\.so|/lib.*/ld-linux.*\.so|ld-linux.*\.so)' <<<"$libraries")
if [ -n "$others" ]; then
  echo "FAIL: linked against more than the C++ runtime:"
  echo "$others"
  exit 1
fi
# The program still runs: a headless run of one frame exits with its count of words, its name included: 7.
"$build/glimmora" --headless --frames 1 --seed 1 --quiet >/dev/null
status=$?
[ "$status" = 7 ] || { echo "FAIL: headless run: exit status $status, expected 7"; exit 1; }
echo "ok: only the C++ runtime"
