#!/usr/bin/env bash
# The test prefix script makes over only what it made: a path named by mistake (a program, a folder of
# one's own) is refused and left as it was; an empty folder, or a prefix it began and did not finish,
# is made into a prefix; a prefix that is ready is kept.
# Usage: windows_prefix.sh WINDOWS-PROGRAMS-FOLDER
set -uo pipefail
. "$(dirname "$0")/../wine/fixed_addresses.bash"
. "$(dirname "$0")/harness.bash"
need wine wineserver
e2e_init "$1/glimmora.exe"
prefix_sh="$(cd "$(dirname "$0")/../wine" && pwd)/prefix.sh"
template=${GLIMMORA_WINE_TEMPLATE:-}
[ -n "$template" ] && [ -f "$template/.glimmora-ready" ] ||
  { echo "skipped: no ready Wine prefix to copy (GLIMMORA_WINE_TEMPLATE)" >&2; exit 77; }
export GLIMMORA_WINE_TEMPLATE=$template
cd "$work" || exit 1

# Named by mistake: refused with a message, and untouched.
cp "$glimmora" program.exe
mkdir own && echo mine >own/notes.txt
for path in program.exe own; do
  before=$(ls -lR "$path" | md5sum)
  bash "$prefix_sh" create "$path" 2>err && fail "$path: made into a prefix"
  grep -q "is not a Wine prefix made here" err || fail "$path: message: $(cat err)"
  [ "$(ls -lR "$path" | md5sum)" = "$before" ] || fail "$path: changed"
done
cmp -s program.exe "$glimmora" || fail "the program named as a prefix changed"

# Made: an empty folder, a path not there yet, and a prefix begun but not finished.
mkdir empty half
touch half/.glimmora-making half/leftover
for path in empty new half; do
  bash "$prefix_sh" create "$path" 2>err || fail "$path: not made: $(cat err)"
  [ -f "$path/.glimmora-ready" ] && [ -f "$path/system.reg" ] || fail "$path: no ready prefix"
  [ ! -e "$path/.glimmora-making" ] && [ ! -e "$path/leftover" ] || fail "$path: the unfinished part stays"
done

# Ready: kept as it is.
echo kept >new/marker
bash "$prefix_sh" create new 2>err || fail "a ready prefix refused: $(cat err)"
[ "$(cat new/marker 2>/dev/null)" = kept ] || fail "a ready prefix was made over"

e2e_finish "the prefix script made over only what it made"
