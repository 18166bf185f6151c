#!/usr/bin/env bash
# Glimmora installed like a program: the install tree of the build (cmake --install with DESTDIR) holds
# the program, its manual page, desktop entries, icons, AppStream metainfo and the xscreensaver files,
# each accepted by its own validator; the Debian package made by CPack has the same files with
# Debian's permissions, passes lintian, installs into a throwaway root, runs there and is removed
# without a trace.
# Usage: install.sh PATH-TO-GLIMMORA   (the program in its build folder)
set -uo pipefail
. "$(dirname "$0")/harness.bash"

missing=()
for tool in cmake cpack desktop-file-validate appstreamcli mandoc man xmllint lintian dpkg dpkg-deb \
  dpkg-shlibdeps file gzip python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install.sh: skipped, missing tools: ${missing[*]} (scripts/deps.sh installs them)" >&2
  exit 77
fi
e2e_init "$@"
build=$(dirname "$glimmora")
[ -f "$build/CMakeCache.txt" ] || { echo "install.sh: $build is not a build folder" >&2; exit 1; }

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
prefix=$(cache CMAKE_INSTALL_PREFIX)
version=$(cache CMAKE_PROJECT_VERSION)
# The icons are cut from a scene exported as PNG.
icons=OFF
[ "$(cache GLIMMORA_EXPORT)" = ON ] && [ "$(cache GLIMMORA_EXPORT_PNG)" = ON ] && icons=ON

# The files that must be there, under the prefix (icons only when the build can export a scene).
expected_files() {
  echo bin/glimmora
  echo libexec/xscreensaver/glimmora
  echo "share/man/man6/glimmora.6$1"
  echo share/applications/org.glimmora.Glimmora.desktop
  echo share/applications/screensavers/glimmora.desktop
  echo share/metainfo/org.glimmora.Glimmora.metainfo.xml
  echo share/xscreensaver/config/glimmora.xml
  echo share/doc/glimmora/copyright
  echo share/doc/glimmora/README.md
  [ -n "$2" ] && echo share/doc/glimmora/changelog.gz
  if [ "$icons" = ON ]; then
    for size in 16 22 24 32 48 64 128 256; do echo "share/icons/hicolor/${size}x${size}/apps/glimmora.png"; done
  fi
}

# check_tree ROOT MAN-SUFFIX DEBIAN: the files, their kinds and permissions, and the validators.
check_tree() {
  local root=$1 man_suffix=$2 debian=$3 label=$4
  local found expected
  found=$(cd "$root" && find . -mindepth 1 ! -type d | sed 's|^\./||' | sort)
  expected=$(expected_files "$man_suffix" "$debian" | sort)
  [ "$found" = "$expected" ] || fail "$label: files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$found"))"

  # Permissions: folders and the program 0755, every other file 0644, the hack a relative link.
  local bad
  bad=$(cd "$root" && find . -type d ! -perm 0755 -o -type f ! -path ./bin/glimmora ! -perm 0644 \
    -o -path ./bin/glimmora ! -perm 0755)
  [ -z "$bad" ] || fail "$label: wrong permissions: $bad"
  [ "$(readlink "$root/libexec/xscreensaver/glimmora")" = ../../bin/glimmora ] ||
    fail "$label: libexec/xscreensaver/glimmora -> $(readlink "$root/libexec/xscreensaver/glimmora")"
  [ "$(realpath "$root/libexec/xscreensaver/glimmora")" = "$(realpath "$root/bin/glimmora")" ] ||
    fail "$label: the xscreensaver hack does not lead to the program"

  # Desktop entries: no errors or warnings (hints are shown; the screensaver entry's category is
  # on purpose not a menu category).
  local f out
  for f in "$root"/share/applications/org.glimmora.Glimmora.desktop "$root"/share/applications/screensavers/glimmora.desktop; do
    out=$(desktop-file-validate "$f" 2>&1) || fail "$label: desktop-file-validate rejects $f: $out"
    if echo "$out" | grep -Eq 'error:|warning:'; then fail "$label: desktop-file-validate: $out"; fi
    [ -n "$out" ] && echo "$label: desktop-file-validate: $out" >&2
  done
  grep -qx 'Exec=glimmora' "$root/share/applications/org.glimmora.Glimmora.desktop" ||
    fail "$label: the desktop entry does not start the program full screen"
  grep -qx 'Exec=glimmora --root' "$root/share/applications/screensavers/glimmora.desktop" ||
    fail "$label: the screensaver entry does not run glimmora --root"

  out=$(appstreamcli validate --no-net --strict "$root/share/metainfo/org.glimmora.Glimmora.metainfo.xml" 2>&1) ||
    fail "$label: appstreamcli rejects the metainfo: $out"
  grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" \
    "$root/share/metainfo/org.glimmora.Glimmora.metainfo.xml" || fail "$label: no release $version in the metainfo"

  # The manual page: clean for mandoc and for man's own formatter, and it names every long option the
  # program's --help lists.
  local page=$work/glimmora.6
  if [ -n "$man_suffix" ]; then
    gzip -t "$root/share/man/man6/glimmora.6.gz" || fail "$label: the manual page is not gzip"
    gzip -dc "$root/share/man/man6/glimmora.6.gz" >"$page"
  else
    cp "$root/share/man/man6/glimmora.6" "$page"
  fi
  out=$(mandoc -T lint "$page" 2>&1) || fail "$label: mandoc -T lint: $out"
  [ -z "$out" ] || fail "$label: mandoc -T lint: $out"
  MANWIDTH=80 LC_ALL=C man --warnings -E ascii -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
    fail "$label: man -l failed: $(cat "$work/man.err")"
  [ -s "$work/man.err" ] && fail "$label: man --warnings: $(cat "$work/man.err")"
  grep -q "^GLIMMORA(6) .* GLIMMORA(6)$" "$work/man.txt" || fail "$label: no manual page title"
  local option
  local options
  options=$("$root/bin/glimmora" --help | grep -oE -- '(^ +|; )--[a-z][a-z-]*' | sed 's/^[ ;]*//')
  [ "$(echo "$options" | wc -l)" -ge 10 ] || fail "$label: --help lists too few options: $options"
  for option in $options; do
    grep -qE -- "^ {7}$option( |$)" "$work/man.txt" || fail "$label: the manual page has no entry for $option"
  done

  # The xscreensaver settings: well-formed, in the vocabulary of xscreensaver's own settings files,
  # with sliders whose ranges hold their defaults, and switches the program accepts.
  local xml=$root/share/xscreensaver/config/glimmora.xml
  xmllint --noout "$xml" || fail "$label: xmllint rejects glimmora.xml"
  python3 - "$xml" "$root/bin/glimmora" /usr/share/xscreensaver/config <<'PY' || fail "$label: glimmora.xml"
import glob, os, subprocess, sys, xml.etree.ElementTree as ET
path, program, system_dir = sys.argv[1:4]
root = ET.parse(path).getroot()
problems = []
def check(ok, what):
    if not ok:
        problems.append(what)
check(root.tag == 'screensaver' and root.get('name') == 'glimmora', 'root element <screensaver name="glimmora">')
check(root.get('_label') == 'Glimmora', 'label')
commands = root.findall('command')
check([c.get('arg') for c in commands] == ['--root'], 'one <command arg="--root"/>')
numbers = {n.get('id'): n for n in root.findall('number')}
for id_, arg, low, high, default in (('length', '-scene-frames %', 100, 5000, 1000),
                                     ('wait', '-frame-wait %', 0, 100, 30)):
    n = numbers.get(id_)
    check(n is not None, 'slider ' + id_)
    if n is None:
        continue
    check(n.get('type') == 'slider', id_ + ' is a slider')
    check(n.get('arg') == arg, '%s writes %s' % (id_, arg))
    check((float(n.get('low')), float(n.get('high')), float(n.get('default'))) == (low, high, default),
          '%s range %s..%s default %s' % (id_, low, high, default))
selects = {s.get('id'): s for s in root.findall('select')}
for s in selects.values():
    check(sum(1 for o in s.findall('option') if o.get('arg-set') is None) == 1,
          'one default choice in <select id="%s">' % s.get('id'))
scale = selects.get('scale-mode')
check(scale is not None and [o.get('arg-set') for o in scale.findall('option')] ==
      [None, '--scale-mode smooth', '--scale-mode nearest'], 'scale modes')
scene = selects.get('scene')
check(scene is not None and [o.get('arg-set') for o in scene.findall('option')] ==
      [None] + ['-scene %d' % i for i in range(28)], 'scene choices: any, then 0 to 27')
booleans = {b.get('id'): b.get('arg-set') for b in root.findall('boolean')}
check(booleans == {'stay': '-stay', 'gentle': '--gentle'}, 'switches stay and gentle')
check((root.findtext('_description') or '').strip() != '', 'a description')

# Every element and attribute used is one xscreensaver's own settings files use.
system = sorted(glob.glob(os.path.join(system_dir, '*.xml')))
if system:
    tags, attributes = set(), set()
    for f in system:
        for e in ET.parse(f).iter():
            tags.add(e.tag)
            attributes.update(e.attrib)
    for e in root.iter():
        check(e.tag in tags, 'element <%s> unknown to xscreensaver' % e.tag)
        for a in e.attrib:
            check(a in attributes, 'attribute %s of <%s> unknown to xscreensaver' % (a, e.tag))
else:
    print('install.sh: no xscreensaver settings files here to compare glimmora.xml with', file=sys.stderr)

# The words the settings write are accepted: with no display and no terminal the program then stops
# for that (69), not for a bad option (64).
env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'SDL_VIDEODRIVER')}
helps = subprocess.run([program, '--help'], capture_output=True, text=True).stdout
words = []
if '--root' in helps:
    words.append('--root')
else:
    print('install.sh: this build has no --root yet; the settings are checked without it', file=sys.stderr)
for low_high in ((100, 0), (5000, 100)):
    for extra in ([], ['--scale-mode', 'smooth'], ['--scale-mode', 'nearest'], ['-scene', '27', '-stay']):
        args = words + ['-scene-frames', str(low_high[0]), '-frame-wait', str(low_high[1])] + extra
        r = subprocess.run([program] + args, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        check(r.returncode != 64, 'glimmora %s is refused: %s' % (' '.join(args), r.stderr.decode().strip()))
for p in problems:
    print('glimmora.xml: ' + p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

  # Icons: PNG of the size their folder names.
  if [ "$icons" = ON ]; then
    local png size
    for png in "$root"/share/icons/hicolor/*/apps/glimmora.png; do
      size=$(basename "$(dirname "$(dirname "$png")")")
      file "$png" | grep -q "PNG image data, ${size%x*} x ${size#*x}, 8-bit/color RGBA" ||
        fail "$label: $png is $(file -b "$png")"
    done
  fi

  head -1 "$root/share/doc/glimmora/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$label: the copyright file is not in the machine-readable format"
  grep -qx 'License: Expat' "$root/share/doc/glimmora/copyright" || fail "$label: no licence in the copyright file"
}

# Both the install tree and the package are made under a strict umask: what others need to read or run
# must still be 0755/0644, whatever the umask of the one who installs or packages.
# --- the install tree ---------------------------------------------------------------------------------
(umask 077 && DESTDIR="$work/dest" cmake --install "$build") >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(tail -5 "$work/install.log")"
[ -d "$work/dest$prefix" ] || fail "nothing installed under DESTDIR$prefix"
check_tree "$work/dest$prefix" "" "" "install tree"
grep -q "^glimmora $version " <("$work/dest$prefix/bin/glimmora" --version) || fail "installed --version"

# --- the Debian package -------------------------------------------------------------------------------
arch=$(dpkg --print-architecture)
deb=$work/deb/glimmora_${version}_$arch.deb
(umask 077 && cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb") >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -20 "$work/cpack.log")"
if [ ! -f "$deb" ]; then
  fail "no $deb; cpack made: $(ls "$work/deb")"
else
  info=$(dpkg-deb --info "$deb")
  field() { dpkg-deb --field "$deb" "$1"; }
  [ "$(field Package)" = glimmora ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
  [ "$(field Section)" = x11 ] || fail "Section: $(field Section)"
  [ "$(field Homepage)" = https://glimmora.org/ ] || fail "Homepage: $(field Homepage)"
  [[ "$(field Maintainer)" == *"<hello@glimmora.org>" ]] || fail "Maintainer: $(field Maintainer)"
  [ "$(field Description | wc -l)" -gt 3 ] || fail "no long description: $info"
  # Dependencies worked out from the program, and met on this machine, where it was built.
  depends=$(field Depends)
  echo "$depends" | grep -q 'libc6 (>= ' || fail "Depends lacks libc6: $depends"
  if [ "$(cache GLIMMORA_WINDOW)" = ON ]; then
    echo "$depends" | grep -q 'libsdl2' || fail "Depends lacks SDL2: $depends"
  fi
  IFS=',' read -ra deps <<<"$depends"
  for dep in "${deps[@]}"; do
    dep=$(echo "$dep" | sed 's/^ *//; s/ *$//')
    name=${dep%% *}
    have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || { fail "dependency $name is not installed"; continue; }
    if [[ "$dep" =~ \((..?)\ ([^\)]+)\) ]]; then
      op=${BASH_REMATCH[1]}
      want=${BASH_REMATCH[2]}
      case $op in ">=") op=ge ;; ">>") op=gt ;; "=") op=eq ;; "<=") op=le ;; "<<") op=lt ;; esac
      dpkg --compare-versions "$have" "$op" "$want" || fail "dependency $dep not met by $name $have"
    fi
  done

  # Contents: everything root's, with the permissions the install tree has.
  dpkg-deb --contents "$deb" >"$work/contents"
  awk '$2 != "root/root"' "$work/contents" | grep . && fail "files not owned by root/root"
  awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/contents" | grep . && fail "folders not 0755"
  awk '$1 ~ /^-/ && $6 != "./usr/bin/glimmora" && $1 != "-rw-r--r--"' "$work/contents" | grep . &&
    fail "files not 0644"

  dpkg-deb -x "$deb" "$work/x" || fail "dpkg-deb -x"
  check_tree "$work/x/usr" ".gz" debian ".deb"
  file "$work/x/usr/bin/glimmora" | grep -q ', stripped' || fail "the program is not stripped: $(file -b "$work/x/usr/bin/glimmora")"
  gzip -dc "$work/x/usr/share/doc/glimmora/changelog.gz" | head -1 | grep -q "^glimmora ($version) " ||
    fail "changelog.gz does not start with version $version"
  out=$(appstreamcli validate-tree --no-net --strict "$work/x" 2>&1) || fail "appstreamcli validate-tree: $out"

  # lintian: no errors and no warnings; what it only mentions is shown.
  lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
  grep -v '^running with root privileges' "$work/lintian" >"$work/lintian.tags"
  [ -s "$work/lintian.tags" ] && echo "lintian says: $(cat "$work/lintian.tags")" >&2

  # Installed into a throwaway root with its own package database, run there, then removed.
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg_root() { dpkg --root="$root" --log=/dev/null --force-not-root --force-depends "$@"; }
  status_in_root() { dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' glimmora 2>/dev/null; }
  dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
  [ "$(status_in_root)" = "install ok installed" ] || fail "not installed: $(cat "$work/dpkg.log")"
  "$root/usr/bin/glimmora" --version | grep -q "^glimmora $version " || fail "installed program: --version"
  for program in "$root/usr/bin/glimmora" "$root/usr/libexec/xscreensaver/glimmora"; do
    "$program" --headless --frames 50 --seed 1 >"$work/run.out" 2>"$work/run.err"
    status=$?
    [ "$status" -eq 6 ] || fail "$program --headless --frames 50 --seed 1: exit status $status (6 words), $(cat "$work/run.err")"
    grep -q "^GlimMora version $version " "$work/run.out" || fail "$program: no banner"
  done
  dpkg_root -r glimmora >>"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
  dpkg_root -P glimmora >>"$work/dpkg.log" 2>&1 || fail "dpkg -P: $(cat "$work/dpkg.log")"
  left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/*')
  [ -z "$left" ] || fail "left after removal: $left"
  [ -z "$(status_in_root)" ] || fail "still known to dpkg after purge: $(status_in_root)"
fi

e2e_finish "install: all checks passed"
