#!/usr/bin/env bash
# The unit suite passes beside a real installation: a real installer waits at
# its prompt, holding the user's installation lock, the host's mutex and its
# host folder's lock, while the whole unit suite runs; then it is cancelled.
#
# usage: unit_beside_installer.sh SETUP CTEST BUILD_DIR
#   SETUP      the default installer (tovik-setup)
#   CTEST      the ctest program that runs the unit suite of BUILD_DIR
set -uo pipefail

setup=$1 ctest=$2 build=$3
. "$(dirname "$0")/lib.sh"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tovik-beside-XXXXXX")
host="$sandbox/host"
mkdir -p "$sandbox/config/TOVIK" "$sandbox/tmp" "$host"
installer=""
cleanup() {
  [ -n "$installer" ] && kill -KILL "$installer" 2>/dev/null
  rm -rf "$sandbox"
}
trap cleanup EXIT

# The installer's config and temp folders are the sandbox's; its mutexes are
# the user's own, wherever the environment points.
printf '%s' "$host" >"$sandbox/config/TOVIK/path"
fifo="$sandbox/answers"
mkfifo "$fifo"
(unset DISPLAY; XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp" GDK_BACKEND=none \
  exec "$setup") <"$fifo" >"$sandbox/installer.txt" 2>&1 &
installer=$!
exec 3>"$fifo"
check "installer waits at its prompt" wait_until contains "$sandbox/installer.txt" "[Enter]"

# The user's lock folder, found as the installer finds it.
uid=$(id -u)
locks=/run/user/$uid
if [ ! -d "$locks" ] || [ -L "$locks" ] || [ "$(stat -c %u "$locks")" != "$uid" ]; then
  locks="$(getent passwd "$uid" | cut -d: -f6)/.cache/TOVIK"
fi
held() { [ -f "$1" ] && ! flock -n "$1" true; }
check "installation lock held" held "$locks/TovikGadgetLOCKMutex.lock"
check "host mutex held" held "$locks/OstraDesktopSystem.lock"

"$ctest" --test-dir "$build" -L unit -j"$(nproc)" --output-on-failure >"$sandbox/unit.txt" 2>&1
unit=$?
[ "$unit" -eq 0 ] || tail -n 60 "$sandbox/unit.txt" >&2
grep -E "tests passed|tests failed" "$sandbox/unit.txt"
check "unit suite passes beside the installer" [ "$unit" -eq 0 ]
check "installer still waits" kill -0 "$installer"

printf 'q\n' >&3
exec 3>&-
wait "$installer"
check "installer ends when cancelled" [ $? -eq 2 ]
installer=""

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
