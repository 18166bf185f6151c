# Shared by the recorder scripts (sourced after the harness and `e2e_init`; not a test of its own):
# they work in the scratch folder, stop at their first failure, and have rec and wait_under_way.
E2E_FAIL_FAST=1
cd "$work" || exit 1
# Runs glimmora; a recording that succeeds exits with 0 (its file is complete).
rec() {
  "$glimmora" "$@" >/dev/null 2>err.txt
  local status=$?
  [ "$status" -eq 0 ] || fail "glimmora $*: status $status: $(cat err.txt)"
}
# True once recording PID has its output open: an unnamed temporary in the scratch folder (shown as
# "#inode (deleted)"), or a hidden temporary file or folder there.
under_way() {
  ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -- "$work/#" || [ -n "$(ls -A "$work" | grep '^\.')" ]
}
# Waits (up to 30 s) until recording PID is under way.
wait_under_way() {
  wait_for 30 under_way "$1"
}
