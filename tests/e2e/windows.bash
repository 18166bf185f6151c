# What the end-to-end scripts of the Windows programs share (sourced after harness.bash).
#   windows_init BINDIR [NATIVE-PROGRAM]   the harness's e2e_init for BINDIR/glimmora.exe, and a Wine
#                  prefix of the script's own in its scratch folder ($WINEPREFIX: a copy of
#                  $GLIMMORA_WINE_TEMPLATE when that is a prefix made by tests/wine/prefix.sh, else a
#                  new one) with a wineserver that stays until the script ends, then is stopped with
#                  every Windows program still running in it
#   $bindir        the folder of the Windows programs;   $native   the Linux program, if given
#   win PROGRAM.exe ARGS...   runs a program of $bindir under Wine

windows_init() {
  [ $# -ge 1 ] || { echo "usage: $0 WINDOWS-PROGRAMS-FOLDER [NATIVE-PROGRAM]" >&2; exit 2; }
  need wine wineserver
  bindir=$(cd "$1" && pwd) || exit 2
  native=${2:-}
  [ -z "$native" ] || [ ! -e "$native" ] || native=$(cd "$(dirname "$native")" && pwd)/$(basename "$native")
  e2e_init "$bindir/glimmora.exe"
  # File names and arguments pass between Linux and Windows in UTF-8.
  export LC_ALL=C.UTF-8
  export WINEPREFIX="$e2e_base/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  E2E_CLEANUP_HOOKS="${E2E_CLEANUP_HOOKS:-} windows_stop"
  # Wine's services start with the script's first program, on the X server the script has by then.
  bash "$(dirname "${BASH_SOURCE[0]}")/../wine/prefix.sh" serve "$WINEPREFIX" || { echo "no Wine prefix" >&2; exit 1; }
}

windows_stop() {
  WINEPREFIX="$e2e_base/wine" wineserver -k 2>/dev/null
  return 0
}

win() {
  local program=$1
  shift
  wine "$bindir/$program" "$@"
}
