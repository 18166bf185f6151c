# Shared by the recorder scripts (sourced; not a test of its own): a scratch folder that is removed on
# exit (made writable first, as some checks take write permission away), fail, and rec.
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs glimmora; a recording that succeeds exits with 0 (its file is complete).
rec() {
  "$glimmora" "$@" >/dev/null 2>err.txt
  local status=$?
  [ "$status" -eq 0 ] || fail "glimmora $*: status $status: $(cat err.txt)"
}
# True once recording PID has its output open: an unnamed temporary in the scratch folder (shown as
# "#inode (deleted)"), or a hidden temporary file or folder there.
under_way() {
  ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -- "$work/#" || [ -n "$(ls -A | grep '^\.')" ]
}
# Waits (up to 10 s) until recording PID is under way.
wait_under_way() {
  local _
  for _ in $(seq 200); do under_way "$1" && return 0; sleep 0.05; done
  return 1
}
