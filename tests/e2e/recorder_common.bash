# Shared by the recorder scripts (sourced; not a test of its own): a scratch folder that is removed on
# exit (made writable first, as some checks take write permission away), fail, and rec.
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs glimmora; a run that succeeds exits with its number of words (the program's name included).
rec() {
  "$glimmora" "$@" >/dev/null 2>err.txt
  local status=$?
  [ "$status" -eq $(($# + 1)) ] || fail "glimmora $*: status $status: $(cat err.txt)"
}
