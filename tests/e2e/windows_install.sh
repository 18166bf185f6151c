#!/usr/bin/env bash
# Glimmora for Windows as a user installs it, under Wine in a Wine prefix of the script's own: the two
# programs need no DLL beside them; the zip holds them; the installer in silent mode puts the
# screensaver into the 64-bit system folder and the program under Program Files with a Start menu entry
# and an entry in Apps / Programs and Features; the installed programs run; with /CURRENT it makes
# Glimmora the current screensaver; and the silent uninstaller leaves no file and no registry value
# behind, putting the previous screensaver back.
# Usage: windows_install.sh WINDOWS-BUILD-FOLDER|PATH-TO-GLIMMORA.EXE   (it builds the target
#        glimmora_windows_packages there: the zip and the installer)
# With GLIMMORA_WINE_TEMPLATE naming a prefix made by tests/wine/prefix.sh, its own prefix starts as a
# copy of that one.
set -uo pipefail
. "$(dirname "$0")/../wine/fixed_addresses.bash"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.bash"

need wine wineboot wineserver x86_64-w64-mingw32-objdump unzip Xvfb xdotool import convert python3 iconv
[ -d "${1:-}" ] && set -- "$1/glimmora.exe"
e2e_init "$@"
build=$(dirname "$glimmora")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
[ -n "$version" ] || { echo "windows_install.sh: $build is not a build folder" >&2; exit 1; }
# The zip and the installer of the programs as they are now (as install.sh has CPack make the Debian
# package).
cmake --build "$build" --target glimmora_windows_packages >"$work/build.log" 2>&1 ||
  { echo "windows_install.sh: the target glimmora_windows_packages failed: $(tail -n 5 "$work/build.log")" >&2; exit 1; }
scr=$build/glimmora.scr
zip=$build/glimmora-windows-$version.zip
setup=$build/glimmora-setup-$version.exe
for file in "$scr" "$zip" "$setup"; do
  [ -f "$file" ] || { echo "windows_install.sh: the build made no $file" >&2; exit 1; }
done

# --- the files themselves ---------------------------------------------------------------------------
# Only DLLs every Windows has: no runtime of the compiler beside the programs.
system_dlls=(kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comctl32.dll
  comdlg32.dll msvcrt.dll ucrtbase.dll winmm.dll ws2_32.dll shlwapi.dll uxtheme.dll dwmapi.dll bcrypt.dll
  ntdll.dll version.dll imm32.dll shcore.dll)
for program in "$glimmora" "$scr"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
  [ -n "$dlls" ] || fail "$(basename "$program"): objdump found no imported DLL at all"
  for dll in $dlls; do
    [[ " ${system_dlls[*]} " == *" $dll "* || $dll == api-ms-win-* ]] ||
      fail "$(basename "$program") needs $dll, which Windows does not have"
  done
done

# The zip: the two programs as built, the readme and the licence, nothing else.
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listed" = "LICENSE.txt README.txt glimmora.exe glimmora.scr " ] || fail "the zip holds: $listed"
mkdir "$work/unzipped"
unzip -q "$zip" -d "$work/unzipped" || fail "the zip does not unpack"
cmp -s "$work/unzipped/glimmora.exe" "$glimmora" || fail "the zip's glimmora.exe is not the one built"
cmp -s "$work/unzipped/glimmora.scr" "$scr" || fail "the zip's glimmora.scr is not the one built"

# --- a Wine prefix of its own, with a display for the screensaver -----------------------------------
start_x xvfb_pid 1024x768x24 || exit 1
export DISPLAY=$x_display
unset WAYLAND_DISPLAY XAUTHORITY
# Without Wine's menu builder: it copies Start menu entries into the Linux desktop's menus and keeps
# a record of them in the prefix that outlives the entries, which is Wine's, not Windows'.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
stop_wineserver() { "$here/../wine/prefix.sh" stop "$WINEPREFIX" >/dev/null 2>&1; }
E2E_CLEANUP_HOOKS="stop_wineserver"
# The prefix (no crash dialog, windows not handed to a window manager) with a server that stays for
# every program of the script: each then starts in a fraction of a second.
"$here/../wine/prefix.sh" start "$WINEPREFIX" >"$work/prefix.log" 2>&1 ||
  { echo "cannot make the Wine prefix: $(tail -n 3 "$work/prefix.log")" >&2; exit 1; }
wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d "" /f >/dev/null 2>&1
drive=$WINEPREFIX/drive_c

desktop='HKCU\Control Panel\Desktop'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glimmora'
installed_scr='C:\windows\system32\glimmora.scr'
previous_scr='C:\windows\system32\previous.scr'

# reg_value KEY NAME: the value's data on standard output; false when there is no such value.
reg_value() {
  local line
  line=$(wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | grep -i -m 1 "^    $2    REG_") || return 1
  line=${line#    * REG_*    }  # reg prints "    NAME    TYPE    DATA"
  [[ $line == "    "* ]] && line=""  # empty data
  printf '%s\n' "$line"
}
# set_value KEY NAME DATA|-: sets a string value, or deletes it for "-".
set_value() {
  if [ "$3" = - ]; then
    wine reg delete "$1" /v "$2" /f >/dev/null 2>&1
  else
    wine reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1
  fi
}
# value_is KEY NAME DATA|- LABEL: the value is DATA (compared as Windows does, ignoring case), or
# absent for "-".
value_is() {
  local got
  if got=$(reg_value "$1" "$2"); then
    [ "$3" != - ] && [ "${got,,}" = "${3,,}" ] && return 0
  else
    [ "$3" = - ] && return 0
    got="(none)"
  fi
  fail "$4: $1\\$2 is '$got', not '${3/#-/(none)}'"
}

# snapshot FILE: every file and folder of the prefix's drive and every registry value of the user, of
# the machine's software (both views) and of its session manager (for files to delete at boot), one
# a line. Left out: the copy of the uninstaller NSIS runs from the temporary folder (so that the
# uninstaller can delete itself), which Windows deletes at the next boot as NSIS asks it to in
# PendingFileRenameOperations, and the entries of that value naming it; the network cards Wine lists
# anew now and then, and Wine's record of the settings a running Windows keeps in memory only
# (Software\Wine\Temporary System Parameters). (The machine's hardware branches are left out: Wine
# makes its devices' keys anew whenever a device driver starts.)
snapshot() {
  local file=$1 hive
  (cd "$drive" && find . -mindepth 1 \( -type f -printf '%y %s %P\n' -o -printf '%y %P\n' \)) |
    grep -Ev '^[a-z]( [0-9]+)? users/[^/]+/(AppData/Local/)?Temp/~nsu[^/]*\.tmp(/Un\.exe)?$' | sort >"$file"
  for hive in HKCU HKLM\\Software "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"; do
    rm -f "$work/export.reg"
    wine reg export "$hive" "Z:${work//\//\\}\\export.reg" /y >/dev/null 2>&1 ||
      { fail "reg export $hive failed"; return 1; }
    iconv -f UTF-16 -t UTF-8 "$work/export.reg" | python3 -c '
import re, sys
key, volatile = None, False
text = sys.stdin.read().replace("\r", "").replace("\\\n  ", "")
for line in text.split("\n"):
    if line.startswith("["):
        key = line
        volatile = "\\Windows NT\\CurrentVersion\\NetworkCards" in key or \
            key.startswith("[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters")
    elif volatile:
        continue
    elif line and key and not line.startswith("Windows Registry"):
        m = re.match(r"\"PendingFileRenameOperations\"=hex\(7\):(.*)", line)
        if m:
            data = bytes(int(b, 16) for b in m.group(1).split(",") if b).decode("utf-16-le").split("\0")
            pairs = list(zip(data[0::2], data[1::2]))
            kept = [p for p in pairs if p[0] and not re.search(r"\\Temp\\~nsu[^\\]*\.tmp(\\Un\.exe)?$", p[0], re.I)]
            if not kept:
                continue
            line = "\"PendingFileRenameOperations\"=" + repr(kept)
        print(key + " " + line)
' | sort >>"$file"
  done
}

# wine_ended NAME: no process of this prefix runs a program of that name.
wine_ended() {
  local cmdline
  for cmdline in $(grep -lai -- "$1" /proc/[0-9]*/cmdline 2>/dev/null); do
    tr '\0' '\n' <"${cmdline%cmdline}environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && return 1
  done
  return 0
}
# The uninstaller starts its copy in the temporary folder and returns at once: it is done when its
# last step, the removal of its entry, is made and the copy has ended.
uninstall_done() { ! wine reg query "$uninstall_key" >/dev/null 2>&1 && wine_ended 'Un\.exe'; }

install() {
  local status
  wine "$setup" "$@" >"$work/setup.out" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "the installer $* exited with $status: $(tail -n 3 "$work/setup.out")"
}
uninstall() {
  if ! wine 'C:\Program Files\Glimmora\uninstall.exe' /S >"$work/uninstall.out" 2>&1; then
    fail "the uninstaller did not start: $(tail -n 3 "$work/uninstall.out")"
    return 1
  fi
  wait_for 60 uninstall_done || fail "the uninstaller did not finish within 60 s"
}

# The files and values of an installed Glimmora.
check_installed() {
  local label=$1 file
  [ -f "$drive/windows/system32/glimmora.scr" ] || fail "$label: no glimmora.scr in the 64-bit system folder"
  [ ! -e "$drive/windows/syswow64/glimmora.scr" ] || fail "$label: glimmora.scr went into the 32-bit system folder"
  cmp -s "$drive/windows/system32/glimmora.scr" "$scr" || fail "$label: the installed glimmora.scr is not the one built"
  for file in glimmora.exe uninstall.exe README.txt LICENSE.txt; do
    [ -f "$drive/Program Files/Glimmora/$file" ] || fail "$label: no Program Files/Glimmora/$file"
  done
  [ ! -e "$drive/Program Files (x86)/Glimmora" ] || fail "$label: installed under Program Files (x86)"
  cmp -s "$drive/Program Files/Glimmora/glimmora.exe" "$glimmora" || fail "$label: the installed glimmora.exe is not the one built"
  [ -f "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Glimmora.lnk" ] || fail "$label: no Start menu entry"
  value_is "$uninstall_key" DisplayName Glimmora "$label"
  value_is "$uninstall_key" DisplayVersion "$version" "$label"
  value_is "$uninstall_key" UninstallString '"C:\Program Files\Glimmora\uninstall.exe"' "$label"
  value_is "$uninstall_key" QuietUninstallString '"C:\Program Files\Glimmora\uninstall.exe" /S' "$label"
  ! wine reg query 'HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Glimmora' >/dev/null 2>&1 ||
    fail "$label: the uninstall entry went into the 32-bit view of the registry"
}

# screensaver_runs PATH LABEL: the screensaver at PATH (a Windows path) runs with /s, shows the
# picture full screen and ends with status 0 when the mouse moves.
screensaver_runs() {
  local scr_pid x=100
  spawn scr_pid wine "$1" /s >"$work/scr.out" 2>&1
  wait_for 60 has_colours "$work/scr.png" 100 ||
    fail "$2: the screensaver showed no picture within 60 s ($n colours on the screen)"
  # It ends on a mouse move of more than a few pixels (the first mouse message may be ignored).
  moved_and_ended() {
    x=$((x + 20))
    xdotool mousemove "$x" 300 2>/dev/null
    ended "$scr_pid"
  }
  if wait_for 30 moved_and_ended && wait_exit "$scr_pid" 5; then
    [ "$exit_status" -eq 0 ] || fail "$2: the screensaver exited with $exit_status"
  else
    fail "$2: the screensaver did not end when the mouse moved"
  fi
}

# The installed programs run: the program headless with a trace, the screensaver full screen.
check_programs_run() {
  local status
  wine 'C:\Program Files\Glimmora\glimmora.exe' --headless --frames 100 --seed 7 \
    --trace "Z:${work//\//\\}\\installed.jsonl" >"$work/exe.out" 2>&1
  status=$?
  [ "$(tail -n 1 "$work/installed.jsonl" 2>/dev/null)" = "{\"event\":\"end\",\"frame\":100,\"status\":$status}" ] ||
    fail "the installed glimmora.exe did not run 100 frames headless (status $status): $(tail -n 3 "$work/exe.out")"
  screensaver_runs "$installed_scr" "installed"
}

# The screensaver from the zip runs where it was unpacked (and Wine's display devices are set up
# before the first snapshot).
screensaver_runs "Z:${work//\//\\}\\unzipped\\glimmora.scr" "from the zip"

# --- the cases: a table -------------------------------------------------------------------------------
# name | SCRNSAVE.EXE before | ScreenSaveActive before | installer options | screensaver after installing
#      | ScreenSaveActive after installing | another screensaver chosen before uninstalling
#      | compare the whole prefix with how it was before (a registry export takes seconds under Wine)
cases=(
  "plain install|$previous_scr|0|/S|$previous_scr|0|-|yes"
  "made current|$previous_scr|0|/S /CURRENT|$installed_scr|1|-|yes"
  "made current, none before|-|-|/S /CURRENT|$installed_scr|1|-|yes"
  "made current, option in small letters|$previous_scr|1|/S /current|$installed_scr|1|-|no"
  "made current, another chosen since|$previous_scr|0|/S /CURRENT|$installed_scr|1|C:\\windows\\system32\\other.scr|no"
)
# The prefix before any install, but for the two values each case sets itself and checks.
snapshot "$work/before.txt" || exit 1
grep -v '^\[HKEY_CURRENT_USER\\Control Panel\\Desktop\] "\(SCRNSAVE\.EXE\|ScreenSaveActive\)"=' \
  "$work/before.txt" >"$work/baseline.txt"
for row in "${cases[@]}"; do
  IFS='|' read -r name before_scr before_active options after_scr after_active chosen whole <<<"$row"
  set_value "$desktop" SCRNSAVE.EXE "$before_scr"
  set_value "$desktop" ScreenSaveActive "$before_active"

  # shellcheck disable=SC2086  # the options, word by word
  install $options
  check_installed "$name"
  value_is "$desktop" SCRNSAVE.EXE "$after_scr" "$name, installed"
  value_is "$desktop" ScreenSaveActive "$after_active" "$name, installed"
  if [ "$options" != /S ]; then
    # Installed again (an update): the screensaver to put back is still the one from before.
    # shellcheck disable=SC2086
    install $options
    value_is "$desktop" SCRNSAVE.EXE "$after_scr" "$name, installed again"
  fi
  [ "$name" = "plain install" ] && check_programs_run
  [ "$chosen" != - ] && set_value "$desktop" SCRNSAVE.EXE "$chosen"

  uninstall
  if [ "$chosen" != - ]; then
    # A screensaver chosen after the install is the user's: it stays, and so does the rest.
    value_is "$desktop" SCRNSAVE.EXE "$chosen" "$name, uninstalled"
    value_is "$desktop" ScreenSaveActive "$after_active" "$name, uninstalled"
  else
    value_is "$desktop" SCRNSAVE.EXE "$before_scr" "$name, uninstalled"
    value_is "$desktop" ScreenSaveActive "$before_active" "$name, uninstalled"
  fi
  [ ! -e "$drive/Program Files/Glimmora" ] || fail "$name: Program Files/Glimmora is still there"
  [ ! -e "$drive/windows/system32/glimmora.scr" ] || fail "$name: glimmora.scr is still there"
  ! wine reg query 'HKCU\Software\Glimmora' >/dev/null 2>&1 || fail "$name: HKCU\Software\Glimmora is still there"
  if [ "$whole" = yes ]; then
    snapshot "$work/after.txt" || continue
    grep -v '^\[HKEY_CURRENT_USER\\Control Panel\\Desktop\] "\(SCRNSAVE\.EXE\|ScreenSaveActive\)"=' \
      "$work/after.txt" >"$work/after-baseline.txt"
    cmp -s "$work/baseline.txt" "$work/after-baseline.txt" ||
      fail "$name: the uninstall left the prefix otherwise than it was before the install:
$(diff "$work/baseline.txt" "$work/after-baseline.txt" | head -n 40)"
  fi
done

# --- uninstalled while its own file is still held ---------------------------------------------------
# The uninstaller works from a copy in the temporary folder that uninstall.exe starts before it ends,
# and on a busy machine uninstall.exe can still be ending when the copy comes to delete it. A second
# uninstall.exe, at its first page (run in place, it starts no copy), holds the file the same way
# until it is ended, once the copy has begun taking the files away: the uninstall still leaves nothing.
set_value "$desktop" SCRNSAVE.EXE "$previous_scr"
set_value "$desktop" ScreenSaveActive 0
install /S
spawn holder_pid wine 'C:\Program Files\Glimmora\uninstall.exe' '_?=C:\windows\temp' >"$work/holder.out" 2>&1
holder_shown() { [ -n "$(xdotool search --onlyvisible --name 'Uninstall' 2>/dev/null | head -n 1)" ]; }
exe_gone() { [ ! -e "$drive/Program Files/Glimmora/glimmora.exe" ]; }
if ! wait_for 60 holder_shown; then
  fail "held: the second uninstaller showed no page within 60 s: $(tail -n 3 "$work/holder.out")"
elif ! wine 'C:\Program Files\Glimmora\uninstall.exe' /S >"$work/uninstall.out" 2>&1; then
  fail "held: the uninstaller did not start: $(tail -n 3 "$work/uninstall.out")"
else
  wait_for 60 exe_gone || fail "held: the uninstaller did not take glimmora.exe away within 60 s"
  kill "$holder_pid" 2>/dev/null
  wait_exit "$holder_pid" 30 || fail "held: the second uninstaller did not end"
  wait_for 60 uninstall_done || fail "held: the uninstaller did not finish within 60 s"
  [ ! -e "$drive/Program Files/Glimmora" ] ||
    fail "held: Program Files/Glimmora is still there: $(ls "$drive/Program Files/Glimmora" | tr '\n' ' ')"
  pending=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null | tr -d '\r')
  [[ ${pending,,} != *glimmora* ]] || fail "held: a file of Glimmora is left for the next boot: $pending"
fi

e2e_finish
