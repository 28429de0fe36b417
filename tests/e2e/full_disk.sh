#!/usr/bin/env bash
# The installer on a host folder whose file system fills up half way: it ends
# with status 1 and a message naming the file and the cause, and the add-on
# folder and the list are as they were. The host folder is a small memory
# file system in a mount namespace of its own; skips (77) where none can be
# made.
#
# usage: full_disk.sh MKINSTALLER STUB
set -uo pipefail
mkinstaller=$1 stub=$2

if [ "${TOVIK_IN_NAMESPACE:-}" != 1 ]; then
  unshare_flags=-m
  [ "$(id -u)" -eq 0 ] || unshare_flags=-rm
  TOVIK_IN_NAMESPACE=1 unshare $unshare_flags bash "$0" "$@"
  status=$?
  [ $status -eq 125 ] && status=77
  exit $status
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-full-XXXXXX")
trap 'umount "$work/host" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p host config/TOVIK runtime tmp src/G
chmod 700 runtime
mount -t tmpfs -o size=256k tovik-full "$work/host" 2>/dev/null || { echo "no tmpfs" >&2; exit 77; }

# Two files of 160 KiB: the first fits, the second does not.
head -c $((160 * 1024)) /dev/zero | tr '\0' a > src/G/a.bin
head -c $((160 * 1024)) /dev/zero | tr '\0' b > src/G/b.bin
"$mkinstaller" --stub "$stub" src/G --title Full -o setup >/dev/null || exit 1
mkdir -p host/gadget/G
echo old > host/gadget/G/a.bin
echo mine > host/gadget/G/settings.ini
printf '<?xml version="1.0" encoding="Shift_JIS" ?><EnableGadgets><EnableGadget isOpen="0" basename="gadget">clock</EnableGadget></EnableGadgets>' > host/engadget.xml
# The host folder itself (its size counts its entries) and its lock file,
# which every installer leaves, aside.
snapshot() { (cd host && find . -mindepth 1 ! -name .tovik-install.lock -printf '%y %P %s\n' | sort && find . -type f -print0 | sort -z | xargs -0 cat) | md5sum; }
before=$(snapshot)

printf '%s' "$work/host" > config/TOVIK/path
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
export GDK_BACKEND=none
unset DISPLAY
printf '\ny\n\n' | timeout 60 ./setup > out.txt 2>&1
status=$?

failed=0
check() { if ! eval "$2"; then echo "FAILED: $1" >&2; failed=1; fi; }
check "exit status 1, not $status" '[ $status -eq 1 ]'
check "the message names the file" 'grep -qF "$work/host/gadget/G/b.bin" out.txt'
check "the message gives the cause" 'grep -qF "ディスクの空き容量が足りません" out.txt'
check "everything is as it was" '[ "$(snapshot)" = "$before" ]'
check "no temporary file is left" '[ -z "$(ls -A tmp)" ]'
[ $failed -eq 0 ] || { cat out.txt >&2; exit 1; }
echo "full disk: exit 1, message, everything as before"
