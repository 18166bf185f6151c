#!/usr/bin/env bash
# Compiles src/core and src/platform with the Windows cross compiler, for syntax and types only: the
# virtual PC and the program must build on an operating system that is not POSIX, with what talks to
# the system left to src/system/.
# Usage: portable_compile.sh SOURCE-ROOT [COMPILER]   (exit 77, skipped, when the compiler is missing)
set -u
root=${1:?usage: portable_compile.sh SOURCE-ROOT [COMPILER]}
cxx=${2:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "skipped: $cxx is not installed (Debian package g++-mingw-w64-x86-64-posix)"
  exit 77
fi
failed=0
count=0
for file in "$root"/src/core/*.cpp "$root"/src/platform/*.cpp; do
  count=$((count + 1))
  "$cxx" -std=c++20 -fsyntax-only -I"$root/src" -Wall -Wextra -Wpedantic -Wshadow -Wconversion \
    -Wsign-conversion -Werror "$file" || { echo "FAIL: ${file#"$root"/}"; failed=$((failed + 1)); }
done
echo "$count files compiled with $cxx, $failed failed"
[ "$failed" -eq 0 ]
