#!/usr/bin/env bash
# Kills the installer at file-changing system calls, one run per call, and
# checks what the host would see: after each kill the list is the old or the
# new one; the next installer that starts undoes or finishes the interrupted
# installation, so that the add-on folder and the list are both the old or
# both the new ones, with no temporary file left; and the run after that
# installs cleanly. The same sweep runs over an upgrade, and over a removal.
#
# usage: crash_consistency.sh MKINSTALLER STUB FILES EDGE STRIDE [RECORD]
#   FILES   files of the add-on (in four folders; half of them replace files
#           of an installed older version, which also holds a file of the
#           user's own), over a list of 300 entries
#   EDGE    every call among the first and the last EDGE is a kill point
#   STRIDE  between them, every STRIDE-th call is one
#   RECORD  "older": the older version left its record of what it installed,
#           which the new one replaces; without it there is none, and the
#           installation makes the records' folder. "upgrade": the older
#           version (which also has a folder and files that the new one
#           drops, and a settings file) was installed by the installer, then
#           the user changed its settings, one dropped file and added one:
#           the sweep covers removed, kept and new-default files. "removal":
#           the new version was installed so, then changed so, and the run
#           killed is its removal (--uninstall --silent)
# Needs strace; skips (77) without it.
set -uo pipefail

mkinstaller=$1 stub=$2 files=$3 edge=$4 stride=$5 record=${6:-}
command -v strace >/dev/null || { echo "no strace" >&2; exit 77; }

# A memory file system when there is one: the runs are many.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/tovik-crash-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# --- The add-on, its installer, the old version and the list ---------------
per=$(( (files + 3) / 4 ))
for d in 0 1 2 3; do
  mkdir -p src/G/d$d
  for i in $(seq 1 "$per"); do printf 'new %d %d\n' "$d" "$i" > "src/G/d$d/f$i.txt"; done
done
versioned=()
case $record in
upgrade | removal)
  # Both versions name settings.ini as the user's; the older one carries d0
  # and d1 with other bytes, and d4, which the new one drops.
  versioned=(--user-file settings.ini)
  echo 'default new' > src/G/settings.ini
  for d in 0 1 4; do
    mkdir -p src-old/G/d$d
    for i in $(seq 1 "$per"); do echo old > "src-old/G/d$d/f$i.txt"; done
  done
  echo 'default old' > src-old/G/settings.ini
  "$mkinstaller" --stub "$stub" src-old/G --title Crash --addon-version 1.0 "${versioned[@]}" \
    -o setup-old >/dev/null || exit 1
  versioned+=(--addon-version 1.1)
  ;;
esac
"$mkinstaller" --stub "$stub" src/G --title Crash "${versioned[@]}" -o setup >/dev/null || exit 1
mkdir -p old/gadget
if [ -z "$record" ] || [ "$record" = older ]; then
  mkdir -p old/gadget/G/d0 old/gadget/G/d1
  for d in 0 1; do
    for i in $(seq 1 "$per"); do echo old > "old/gadget/G/d$d/f$i.txt"; done
  done
  echo mine > old/gadget/G/settings.ini
fi
if [ "$record" = older ]; then
  mkdir -p old/.tovik-installed
  echo '<older record/>' > old/.tovik-installed/gadget-G.xml
fi
{
  printf '<?xml version="1.0" encoding="Shift_JIS" ?><EnableGadgets>'
  for i in $(seq 1 300); do printf '<EnableGadget isOpen="0" basename="gadget">g%03d</EnableGadget>' "$i"; done
  printf '</EnableGadgets>'
} > old/engadget.xml

mkdir -p config/TOVIK runtime tmp
chmod 700 runtime
printf '%s' "$work/host" > config/TOVIK/path
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
export GDK_BACKEND=none
unset DISPLAY

# Nothing writes a file in place, so the old version can be hard-linked;
# but a record with a second name is not taken, so the records are copied.
fresh() {
  rm -rf host
  cp -al old host
  if [ -d old/.tovik-installed ]; then rm -rf host/.tovik-installed && cp -a old/.tovik-installed host/; fi
}
# The host folder's lock file, which every installer leaves, aside.
state() { (cd host && find . ! -name .tovik-install.lock -printf '%y %P\n' | sort && find . -type f -print0 | sort -z | xargs -0 cat) | md5sum | cut -d' ' -f1; }
list() { md5sum < host/engadget.xml | cut -d' ' -f1; }
# The run that is killed: an installation through its dialogs, or a removal.
run_args=() run_input='\ny\n\n'
[ "$record" = removal ] && run_args=(--uninstall --silent) run_input=''
install() { printf "$run_input" | timeout 60 ./setup "${run_args[@]}" >/dev/null 2>&1; }
cancel() { printf 'q\n' | timeout 60 ./setup >/dev/null 2>&1; }

# The installed version that the run meets, installed by the installer
# itself, then changed by the user.
installed_by_setup() {  # installed_by_setup INSTALLER
  rm -rf host && cp -a old host
  printf '\ny\n\n' | timeout 60 "$1" >/dev/null 2>&1 || { echo "$1 does not install" >&2; exit 1; }
  echo mine > host/gadget/G/settings.ini
  echo mine > host/gadget/G/mine.txt
  [ -d host/gadget/G/d4 ] && echo changed > host/gadget/G/d4/f1.txt
  # A lock file with a second name is no lock: each run makes its own.
  rm -f host/.tovik-install.lock
  rm -rf old && mv host old
}
case $record in
upgrade) installed_by_setup ./setup-old ;;
removal) installed_by_setup ./setup ;;
esac

fresh
old_state=$(state) old_list=$(list)
install || { echo "the installation itself fails" >&2; exit 1; }
new_state=$(state) new_list=$(list)
# The sweep proves nothing over a run that does not do what it should.
whole() {
  case $record in
  upgrade)
    [ "$(cat host/gadget/G/settings.ini)" = mine ] && [ "$(cat host/gadget/G/settings.ini.tovik-new)" = 'default new' ] &&
      [ "$(cat host/gadget/G/d4/f1.txt)" = changed ] && [ ! -e host/gadget/G/d4/f2.txt ] &&
      [ -f host/gadget/G/mine.txt ] && grep -q '<version>1.1</version>' host/.tovik-installed/gadget-G.xml ;;
  removal)
    [ "$(cd host/gadget/G && ls -A | tr '\n' ' ')" = "mine.txt settings.ini " ] &&
      [ ! -e host/.tovik-installed/gadget-G.xml ] && ! grep -q '>G<' host/engadget.xml &&
      sed 's|<EnableGadget isOpen="1" basename="gadget">G</EnableGadget>||' old/engadget.xml | cmp -s - host/engadget.xml ;;
  esac
}
whole || { echo "the run itself does not do what it should" >&2; exit 1; }
# Installed again over itself, the record no longer says that the folders
# were made by this installation: that state too is a whole new one.
# A second removal finds nothing to remove.
if [ "$record" = removal ]; then
  install
  [ $? -eq 2 ] || { echo "the second removal does not end with 2" >&2; exit 1; }
else
  install || { echo "the installation over itself fails" >&2; exit 1; }
fi
again_state=$(state)

# --- The kill points: every file-changing call of one whole run --------------
calls=openat,write,pwrite64,rename,renameat,renameat2,link,linkat,unlink,unlinkat,mkdir,mkdirat,rmdir,fsync,fdatasync,ftruncate,fchmod,fchown,fsetxattr
fresh
strace -o trace.txt -e trace=$calls ./setup "${run_args[@]}" < <(printf "$run_input") >/dev/null 2>&1
# Each line: the call's name and its count among calls of that name, for the
# calls that change a file (not reads, not the dialog's own output).
awk '
  { name = $1; sub(/\(.*/, "", name); count[name]++ }
  name == "openat" && $0 !~ /O_WRONLY|O_RDWR|O_CREAT/ { next }
  (name == "write" || name == "pwrite64") && $0 ~ /^[a-z0-9]+\((1|2),/ { next }
  $0 ~ /^\+\+\+|^---/ { next }
  { print name, count[name] }
' trace.txt > points.txt
total=$(wc -l < points.txt)

failed=0 checked=0
fail() { echo "FAILED at call $1 ($2): $3" >&2; failed=$((failed + 1)); }
n=0
while read -r name when; do
  n=$((n + 1))
  if [ "$n" -gt "$edge" ] && [ "$n" -le $((total - edge)) ] && [ $((n % stride)) -ne 0 ]; then
    continue
  fi
  checked=$((checked + 1))
  fresh
  { strace -o /dev/null -e trace="$name" -e inject="$name":signal=KILL:when="$when" \
      ./setup "${run_args[@]}" < <(printf "$run_input") >/dev/null 2>&1; } 2>/dev/null
  l=$(list)
  [ "$l" = "$old_list" ] || [ "$l" = "$new_list" ] || fail "$n" "$name $when" "the list is neither old nor new"
  cancel
  s=$(state) l=$(list)
  if ! { [ "$s" = "$old_state" ] && [ "$l" = "$old_list" ]; } &&
     ! { [ "$s" = "$new_state" ] && [ "$l" = "$new_list" ]; }; then
    fail "$n" "$name $when" "the next start left neither the old nor the new installation"
  fi
  [ -z "$(ls -A tmp)" ] || fail "$n" "$name $when" "temporary files left: $(ls -A tmp | head -3)"
  expected=$new_state
  [ "$s" = "$new_state" ] && expected=$again_state
  install
  status=$?
  [ "$status" -eq 0 ] || { [ "$record" = removal ] && [ "$s" = "$new_state" ] && [ "$status" -eq 2 ]; } ||
    fail "$n" "$name $when" "the next run failed ($status)"
  [ "$(state)" = "$expected" ] || fail "$n" "$name $when" "the next installation is not the new one"
done < points.txt

echo "crash consistency${record:+ ($record)}: $files files, $total file-changing calls, $checked kill points, $failed failures"
[ "$failed" -eq 0 ]
