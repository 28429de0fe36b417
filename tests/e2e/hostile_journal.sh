#!/usr/bin/env bash
# The real installer meets a journal in its host folder that it did not
# write, one row of a table at a time: each must be set aside (or, for a
# journal cut short before it said anything, removed), a folder beside the
# host must keep every path, size, mode and checksum, and the installation
# must go on and succeed, and the next one too. A journal of a really killed
# installation is still undone. Rows that need root (another owner) or
# strace (the kill) are skipped without them.
#
# usage: hostile_journal.sh SETUP
set -uo pipefail

setup=$1
. "$(dirname "$0")/lib.sh"
export LC_ALL=C

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tovik-journal-XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
host="$sandbox/host" victim="$sandbox/victim" journal="$sandbox/host/.tovik-install.journal"
mkdir -p "$sandbox/config/TOVIK" "$sandbox/tmp" "$host" "$victim/.ssh"
export XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp"
unset DISPLAY
printf '%s' "$host" >"$XDG_CONFIG_HOME/TOVIK/path"
echo "the user's secret" >"$victim/secret.txt"
echo "ssh-ed25519 AAAA the user's key" >"$victim/.ssh/authorized_keys"
echo "ssh-ed25519 BBBB the attacker's key" >"$victim/attacker"
chmod 600 "$victim/.ssh/authorized_keys"
echo "a journal that names the victim" >"$victim/journal"

# Every path below the victim with its type, size, mode and checksum.
snapshot() {
  (cd "$victim" && find . -printf '%p %y %s %m\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
# A program path (backslashes) of a native one.
prog() { printf '%s' "$1" | tr / '\\'; }
# rec TYPE FIELD...: one record as an installation writes it.
rec() {
  printf '%s' "$1"
  shift
  local f
  for f in "$@"; do printf '%d:%s' "${#f}" "$f"; done
  printf '\n'
}
magic() { printf 'TOVIK-JOURNAL 1\n'; }
# The host folder as the installer names it: its program path, with
# backslashes throughout.
ours() { magic; rec R "$(prog "$host")\\gadget\\"; }

log="$sandbox/install.jsonl" err="$sandbox/err.txt"
run() {
  rm -f "$log"
  timeout 120 "$setup" --silent --overwrite --log "$log" </dev/null >/dev/null 2>"$err"
  status=$?
}
recovery() { grep -F '"event":"recovery"' "$log"; }

run
check "first installation: exit 0" [ "$status" -eq 0 ]
gadget=$(ls "$host/gadget")
before=$(snapshot)
check "first installation: its record" [ -f "$host/.tovik-installed/gadget-$gadget.xml" ]
# The record of another add-on, which none of these journals may touch.
other_record="$host/.tovik-installed/gadget-Other.xml"
echo "another add-on's record" >"$other_record"

# make_ROW writes the journal of a row; FOUND is the record's word for it.
rows="root_outside list_outside list_backup_outside record_outside another_record
      records_folder_outside climbs_out zero_byte absolute_name
      wrong_spare_name unknown_record garbage truncated_root link dangling_link fifo folder
      over_the_bound writable_by_others second_name other_owner killed"
make_root_outside() { magic; rec R "$(prog "$victim")"; rec N secret.txt ""; }
make_list_outside() {
  ours; rec L "$(prog "$victim")\\.ssh\\authorized_keys" "$(prog "$victim")\\attacker" copy
}
make_list_backup_outside() { ours; rec L "$(prog "$host")\\engadget.xml" "$(prog "$victim")\\attacker" copy; }
make_record_outside() {
  ours; rec I "$(prog "$victim")\\.ssh\\authorized_keys" "$(prog "$victim")\\.ssh\\.authorized_keys.~tovik.old" copy
}
# Any add-on's record may be named (a journal may be another add-on's), but
# no other file in the records' folder.
make_another_record() { ours; rec I "$(prog "$host")\\.tovik-installed\\notes.txt" "" none; }
make_records_folder_outside() { ours; rec M "$(prog "$victim")"; }
make_climbs_out() { ours; rec N '..\..\victim\secret.txt' ""; }
make_zero_byte() {
  local folder="$gadget\\"
  ours; printf 'N%d:%s\0%s0:\n' $((${#folder} + 6)) "$folder" x.txt
}
make_absolute_name() { ours; rec N "$(prog "$victim")\\secret.txt" ""; }
make_wrong_spare_name() {
  ours; rec F "$gadget\\gadget.xml" "$gadget\\.~tovik-1.new" '..\..\victim\secret.txt'
}
make_unknown_record() { ours; rec X "$gadget\\gadget.xml"; }
make_garbage() { head -c 4096 /dev/urandom; }
make_truncated_root() { magic; printf 'R99:%s' "$(prog "$host")"; }

expect_for() {
  case $1 in
  root_outside | list_outside | list_backup_outside | record_outside | another_record | \
    records_folder_outside | climbs_out | zero_byte | absolute_name | wrong_spare_name)
    echo "outside the host" ;;
  unknown_record | garbage) echo unreadable ;;
  truncated_root | killed) echo undone ;;
  link | dangling_link) echo link ;;
  fifo | folder) echo "not a regular file" ;;
  over_the_bound) echo "too large" ;;
  writable_by_others) echo "writable by others" ;;
  second_name) echo "several names" ;;
  other_owner) echo "other owner" ;;
  esac
}

tried=0 refused=0 skipped=0
for row in $rows; do
  rm -rf "$journal" "$host"/.tovik-install.journal.refused-*
  case $row in
  link) ln -s "$victim/journal" "$journal" ;;
  dangling_link) ln -s "$victim/nothing" "$journal" ;;
  fifo) mkfifo -m 600 "$journal" ;;
  folder) mkdir "$journal" ;;
  over_the_bound) ours >"$journal" && chmod 600 "$journal" && truncate -s 64G "$journal" ;;
  writable_by_others) make_root_outside >"$journal" && chmod 620 "$journal" ;;
  second_name) make_root_outside >"$journal" && chmod 600 "$journal" && ln "$journal" "$sandbox/second" ;;
  other_owner)
    if [ "$(id -u)" -ne 0 ]; then echo "skipped: other_owner (needs root)"; skipped=$((skipped + 1)); continue; fi
    make_root_outside >"$journal" && chmod 600 "$journal" && chown 65534:65534 "$journal" ;;
  killed)
    if ! command -v strace >/dev/null; then echo "skipped: killed (needs strace)"; skipped=$((skipped + 1)); continue; fi
    # Killed at its second rename: the list is replaced, the add-on is half
    # written, and its own journal stays.
    (strace -f -o /dev/null -e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:signal=KILL:when=2 \
      "$setup" --silent --overwrite </dev/null >/dev/null 2>&1) 2>/dev/null
    check "killed: its journal stays" [ -f "$journal" ] ;;
  *) "make_$row" >"$journal" && chmod 600 "$journal" ;;
  esac
  tried=$((tried + 1))
  expected=$(expect_for "$row")
  run
  check "$row: exit 0" [ "$status" -eq 0 ]
  check "$row: the victim is as it was" [ "$(snapshot)" = "$before" ]
  check "$row: another add-on's record is as it was" contains "$other_record" "another add-on's record"
  check "$row: no journal left" [ ! -e "$journal" ] && [ ! -L "$journal" ]
  if [ "$expected" = undone ]; then
    check "$row: recorded as undone" bash -c "grep -F '\"event\":\"recovery\"' '$log' | grep -qF '\"result\":\"undone\"'"
  else
    refused=$((refused + 1))
    set_aside=$(ls -d "$host"/.tovik-install.journal.refused-* 2>/dev/null | head -n1)
    check "$row: set aside" [ -n "$set_aside" ]
    check "$row: recorded as set aside, $expected" \
      bash -c "grep -F '\"event\":\"recovery\"' '$log' | grep -F '\"result\":\"set aside\"' | grep -qF '\"found\":\"$expected\"'"
    check "$row: the outcome names it" bash -c "grep -F '\"event\":\"outcome\"' '$log' | grep -qF '\"journalSetAside\"'"
    check "$row: the user is told" contains "$err" "使わずに次の名前に変えました"
    rm -rf "$host"/.tovik-install.journal.refused-* "$sandbox/second"
  fi
  run
  check "$row: the next installation: exit 0" [ "$status" -eq 0 ]
  check "$row: the next installation recovers nothing" bash -c "! grep -qF '\"event\":\"recovery\"' '$log'"
  check "$row: the add-on is whole" [ -f "$host/gadget/$gadget/gadget.xml" ]
done

echo "hostile journals: $tried tried, $refused set aside, $skipped skipped, victim unchanged in every row; $passed checks passed, $failed failed"
[ "$failed" -eq 0 ]
