#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix (made on first use: prefix.sh): the
# cross build's emulator for its tests.
# Usage: run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -u
. "$(dirname "$0")/fixed_addresses.bash"
prefix=${1:?usage: run.sh PREFIX PROGRAM.exe [ARGUMENTS...]}
shift
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
here=$(dirname "$(readlink -f "$0")")
bash "$here/prefix.sh" create "$prefix" || exit
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
