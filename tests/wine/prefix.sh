#!/usr/bin/env bash
# The Wine prefix the Windows programs are tested in.
#   prefix.sh create PREFIX   makes it unless it is there: a copy of $GLIMMORA_WINE_TEMPLATE when that
#                             names a prefix made here, else a new one (about 10 s); Wine's crash
#                             dialog off (a crash would wait for someone to close it) and its windows
#                             unmanaged (without a window manager Wine waits about 2 s whenever a
#                             managed window is destroyed)
#   prefix.sh start PREFIX    creates it if needed and starts a wineserver that stays, with Wine's
#                             services (a program then starts in about 0.1 s instead of several
#                             seconds)
#   prefix.sh serve PREFIX    the same without starting the services: they start with the first
#                             program, on the display it has (for a script that starts its own X
#                             server afterwards, and stops the wineserver before it ends)
#   prefix.sh stop PREFIX     stops that wineserver, and with it every program still running there
# Several callers may create the same prefix at once: the first makes it, the others wait for it.
set -u
. "$(dirname "$0")/fixed_addresses.bash"
action=${1:?usage: prefix.sh create|start|serve|stop PREFIX}
prefix=${2:?usage: prefix.sh create|start|serve|stop PREFIX}
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
command -v wine >/dev/null 2>&1 || { echo "skipped: wine is not installed (Debian packages wine, wine64)" >&2; exit 77; }

create() {
  [ -f "$prefix/.glimmora-ready" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.glimmora-ready" ]; then
    # Only an empty folder, or one this script began and did not finish, is made over: anything else
    # named by mistake (a program, a folder of one's own) is left as it is.
    if [ -e "$prefix" ] && ! { [ -d "$prefix" ] && { [ -f "$prefix/.glimmora-making" ] || [ -z "$(ls -A "$prefix")" ]; }; }; then
      echo "$prefix is not a Wine prefix made here: left as it is" >&2
      exit 1
    fi
    rm -rf "$prefix"
    mkdir "$prefix" && touch "$prefix/.glimmora-making" || exit 1
    local template=${GLIMMORA_WINE_TEMPLATE:-}
    if [ -n "$template" ] && [ -f "$template/.glimmora-ready" ] && [ "$template" != "$prefix" ]; then
      cp -a "$template/." "$prefix/" && rm -f "$prefix/.glimmora-ready" ||
        { echo "cannot copy the Wine prefix $template" >&2; exit 1; }
    else
      wineboot -i >/dev/null 2>&1 || { echo "cannot make the Wine prefix $prefix" >&2; exit 1; }
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 &&
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 ||
        { echo "cannot set up the Wine prefix $prefix" >&2; exit 1; }
      wineserver -w
    fi
    touch "$prefix/.glimmora-ready" && rm -f "$prefix/.glimmora-making"
  fi
  flock -u 9
  exec 9>&-
}

case $action in
  create) create ;;
  # Wine's own services start with the first program and stay as long as the wineserver: started here
  # with no standard streams of a caller's, which they would otherwise hold open (a test runner waiting
  # for the end of a test's output would wait for them).
  start)
    create && wineserver -p || exit
    wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    exit 0
    ;;
  serve) create && wineserver -p ;;
  stop) [ -d "$prefix" ] && wineserver -k 2>/dev/null; exit 0 ;;
  *) echo "usage: prefix.sh create|start|serve|stop PREFIX" >&2; exit 64 ;;
esac
