#!/usr/bin/env bash
# Two accounts installing into one host folder at once. Their user locks are
# not shared (each account has its own lock folder), so only the lock in the
# host folder keeps them apart: without it, one installer's start-up
# recovery took the other's live journal for a dead one and undid it, and
# the other still reported success with files missing.
#
# Run as root: makes an unprivileged account (tovik-e2e, with a home, which
# holds its lock folder) when it is missing, and a world-writable host folder
# with an older version of the add-on in it. Each round starts the installer
# (--silent --overwrite) as root and as that account together, each with a
# config folder of its own that names the shared host, and checks: when any
# of the two exited 0, the whole new add-on and list are there (every file,
# the right contents); when none did, the whole old state is; no journal,
# backup or temporary file is left. Skips (77) when not root.
#
# usage: two_accounts.sh MKINSTALLER STUB [ROUNDS]
set -uo pipefail

mkinstaller=$1 stub=$2 rounds=${3:-100}
account=tovik-e2e
. "$(dirname "$0")/lib.sh"

[ "$(id -u)" -eq 0 ] || { echo "not root" >&2; exit 77; }
command -v useradd >/dev/null && command -v setpriv >/dev/null ||
  { echo "no useradd or setpriv" >&2; exit 77; }
if ! id -u "$account" >/dev/null 2>&1; then
  useradd --create-home --shell /usr/sbin/nologin --comment "tovik two-account test" "$account" ||
    exit 1
fi
uid=$(id -u "$account") gid=$(id -g "$account")
home=$(getent passwd "$account" | cut -d: -f6)
# The account's lock folder is made below its home when it has no runtime
# folder; the home must be its own.
if [ ! -d "$home" ]; then
  mkdir -p "$home" && chown "$uid:$gid" "$home" && chmod 700 "$home" || exit 1
fi

work=$(mktemp -d /tmp/tovik-accounts-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1

# --- The add-on, its installer and the older version ------------------------
# Enough files that the two installations overlap.
for d in 0 1 2 3; do
  mkdir -p src/G/d$d
  for i in $(seq 1 10); do printf 'new %d %d\n' "$d" "$i" >"src/G/d$d/f$i.txt"; done
done
"$mkinstaller" --stub "$stub" src/G --title Accounts -o setup >/dev/null || exit 1
chmod 755 setup
mkdir -p old/gadget/G/d0 old/gadget/G/d1
for d in 0 1; do
  for i in $(seq 1 10); do echo old >"old/gadget/G/d$d/f$i.txt"; done
done
printf '<?xml version="1.0" encoding="Shift_JIS" ?><EnableGadgets><EnableGadget isOpen="0" basename="gadget">clock</EnableGadget></EnableGadgets>' \
  >old/engadget.xml

# Each account's config folder names the shared host; its temporary folder is
# its own.
for who in root "$account"; do
  mkdir -p "config-$who/TOVIK" "tmp-$who"
  printf '%s' "$work/host" >"config-$who/TOVIK/path"
  chown -R "$who" "config-$who" "tmp-$who"
done

# Every item below the host folder but the lock file: type, path, and the
# contents of files.
snapshot() {
  (cd host && find . -path ./.tovik-install.lock -prune -o -printf '%y %p\n' | sort |
    while read -r type path; do
      printf '%s %s %s\n' "$type" "$path" "$([ "$type" = f ] && sha256sum <"$path" | cut -c1-16)"
    done)
}
# The old state, the other account's and world-writable through and through,
# so that each account can replace what the other wrote (the list keeps its
# owner when it is replaced, which only its owner and root can do).
reset_host() {
  rm -rf host
  cp -a old host
  chown -R "$uid:$gid" host
  chmod -R a+rwX host
}
# run_as WHO OUTPUT: the installer as WHO, with WHO's folders, under a umask
# that keeps what it writes open to the other account.
run_as() (
  who=$1
  as=()
  [ "$who" = root ] || as=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
  umask 000
  "${as[@]}" env -u DISPLAY -u XDG_RUNTIME_DIR XDG_CONFIG_HOME="$work/config-$who" \
    TMPDIR="$work/tmp-$who" GDK_BACKEND=none "$work/setup" --silent --overwrite 2>"$2" </dev/null
)

reset_host
old_state=$(snapshot)
run_as root ref.txt || { echo "the reference installation failed: $(cat ref.txt)" >&2; exit 1; }
new_state=$(snapshot)
[ "$old_state" != "$new_state" ] || { echo "the installation changed nothing" >&2; exit 1; }
# The other account alone installs as well (its lock folder works).
reset_host
run_as "$account" ref.txt || { echo "$account cannot install: $(cat ref.txt)" >&2; exit 1; }
check "$account installs alone" [ "$(snapshot)" = "$new_state" ]

bad=0 contended=0 both=0
for round in $(seq "$rounds"); do
  reset_host
  run_as root out-root.txt &
  root_pid=$!
  run_as "$account" out-other.txt &
  other_pid=$!
  wait "$root_pid"
  root_status=$?
  wait "$other_pid"
  other_status=$?
  state=$(snapshot)
  expected=$old_state
  [ "$root_status" -eq 0 ] || [ "$other_status" -eq 0 ] && expected=$new_state
  [ "$root_status" -eq 2 ] || [ "$other_status" -eq 2 ] && contended=$((contended + 1))
  [ "$root_status" -eq 0 ] && [ "$other_status" -eq 0 ] && both=$((both + 1))
  if [ "$state" != "$expected" ] || [ -e host/.tovik-install.journal ]; then
    bad=$((bad + 1))
    echo "round $round: root $root_status ($(cat out-root.txt)), $account $other_status ($(cat out-other.txt))" >&2
    diff <(echo "$expected") <(echo "$state") | head -5 >&2
  fi
done
echo "$rounds rounds: $contended met the other installer, $both installed one after the other, $bad wrong"
check "every round leaves the whole new or the whole old state" [ "$bad" -eq 0 ]
# Rounds that never met would prove nothing.
check "the installers met" [ "$contended" -gt 0 ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
