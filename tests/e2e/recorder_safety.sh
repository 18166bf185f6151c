#!/usr/bin/env bash
# A recording never loses or clobbers data: an existing file stays unless --force, a failed write or
# an interrupted run leaves no file at all (not even a temporary one), and the file appears with the
# permissions the umask allows.
set -u
. "$(dirname "$0")/harness.bash"
e2e_init "$@"
. "$(dirname "$0")/recorder_common.bash"
only() {  # the folder holds exactly the names given
  [ "$(ls -A | sort | tr '\n' ' ')" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] || fail "folder holds: $(ls -A)"
}

# --- Refused overwrite, for every kind of output ----------------------------------------------------
for name in keep.gif keep.png keep.mp4; do
  echo "precious" >"$name"
  "$glimmora" --record "$name" --seconds 1 >/dev/null 2>err.txt
  status=$?
  [ "$status" -eq 73 ] || fail "$name: status $status for an existing file"
  grep -q -- '--force' err.txt || fail "$name: the refusal does not mention --force: $(cat err.txt)"
  [ "$(head -c 100 "$name" | tr -d '\0')" = precious ] || fail "$name was changed"
  only err.txt "$name"
  rec --record "$name" --seconds 0.5 --force
  [ "$(head -c 100 "$name" | tr -d '\0')" != precious ] || fail "$name: --force did not replace it"
  rm -f "$name" err.txt
done

# --- Never onto something that is not a plain file, even with --force --------------------------------
if [ -c /dev/full ]; then
  ln -s /dev/full device.gif
  "$glimmora" --record device.gif --seconds 1 --force >/dev/null 2>err.txt
  [ $? -eq 73 ] || fail "recorded onto /dev/full through a link: $(cat err.txt)"
  [ -c /dev/full ] && [ -L device.gif ] || fail "/dev/full or the link to it was replaced"
  grep -q 'not a regular file' err.txt || fail "unclear message for /dev/full: $(cat err.txt)"
  rm -f device.gif err.txt
fi
mkdir adir.gif
"$glimmora" --record adir.gif --seconds 1 --force >/dev/null 2>err.txt
[ $? -eq 73 ] || fail "recorded onto a directory: $(cat err.txt)"
[ -d adir.gif ] || fail "the directory is gone"
rm -rf adir.gif err.txt

# --- Permissions follow the umask -----------------------------------------------------------------
(umask 027 && rec --record perm.gif --seconds 0.2) || exit 1
[ "$(stat -c %a perm.gif)" = 640 ] || fail "perm.gif has mode $(stat -c %a perm.gif) under umask 027"
(umask 022 && rec --record perm.png --seconds 0.2) || exit 1
[ "$(stat -c %a perm.png)" = 644 ] || fail "perm.png has mode $(stat -c %a perm.png) under umask 022"
rm -f perm.gif perm.png

# --- A write that fails part-way (the file-size limit stands in for a full disk) ---------------------
for name in big.gif big.mp4; do
  (ulimit -f 200 && exec "$glimmora" --record "$name" --seconds 60 --seed 11 >/dev/null 2>err.txt)
  status=$?
  [ "$status" -eq 74 ] || fail "$name: status $status for a failed write: $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: not one message: $(cat err.txt)"
  only err.txt
  rm -f err.txt
done
mkdir seq
# Seed 11 shows a scene whose pictures take more than 8 KiB.
(ulimit -f 8 && exec "$glimmora" --record 'seq/p%03d.png' --seconds 5 --seed 11 >/dev/null 2>err.txt)
status=$?
[ "$status" -eq 74 ] || fail "status $status for a failed PNG write: $(cat err.txt)"
[ -z "$(ls -A seq)" ] || fail "a failed sequence left files: $(ls seq | head)"
rmdir seq

# --- A folder that cannot be written --------------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  mkdir ro && chmod 555 ro
  "$glimmora" --record ro/x.gif --seconds 1 >/dev/null 2>err.txt
  [ $? -eq 73 ] || fail "read-only folder: status $?"
  [ -z "$(ls -A ro)" ] || fail "files in the read-only folder"
  chmod 755 ro && rm -rf ro err.txt
fi
"$glimmora" --record no/such/folder/x.gif --seconds 1 >/dev/null 2>err.txt
[ $? -eq 73 ] || fail "missing folder not refused: $(cat err.txt)"
rm -f err.txt

# --- Interrupted: SIGINT and SIGTERM stop the run and take the file back ----------------------------
for case in "INT 130 long.gif" "TERM 143 long.mp4" "INT 130 seq%d.png"; do
  set -- $case
  "$glimmora" --record "$3" --seconds 100000 >/dev/null 2>err.txt &
  pid=$!
  # Wait until it is well under way (its temporary file or folder is there).
  wait_under_way "$pid" || fail "$3 did not get under way"
  sleep 0.3
  kill -s "$1" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq "$2" ] || fail "SIG$1 during $3: status $status, expected $2: $(cat err.txt)"
  grep -q "SIG$1" err.txt || fail "SIG$1 during $3: message $(cat err.txt)"
  only err.txt
  rm -f err.txt
done
echo "ok: refusals, --force, umask, failed writes, interruptions"
