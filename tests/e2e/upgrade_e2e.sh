#!/usr/bin/env bash
# An add-on's life in one host folder: version 1.0 installed, changed by the
# user, upgraded to 1.1, refused and then taken back to 1.0, repaired, and
# removed. Each case runs in a sandbox of its own (config, temp and host
# folders); ctest runs them one at a time with the other installer runs
# (RESOURCE_LOCK): the installer's and the host's mutexes are the user's own.
#
# usage: upgrade_e2e.sh CASE MKINSTALLER STUB HOST
#   CASE         silent (every step with --silent) or console (the questions
#                answered in the terminal)
#   MKINSTALLER  tovik-mkinstaller, which makes the two versions' installers
#   STUB         the bare installer they are made from
#   HOST         the stand-in host program, copied into the host folder
set -uo pipefail

case_name=$1 mkinstaller=$2 stub=$3 host_program=$4
. "$(dirname "$0")/lib.sh"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tovik-upgrade-XXXXXX")
host="$sandbox/host"
mkdir -p "$sandbox/config/TOVIK" "$sandbox/tmp" "$host"
trap '[ -n "${KEEP:-}" ] || rm -rf "$sandbox"' EXIT
export XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp"
unset DISPLAY
export GDK_BACKEND=none
printf '%s' "$host" >"$XDG_CONFIG_HOME/TOVIK/path"
cp "$host_program" "$host/tovik"

# --- The two versions ----------------------------------------------------
# 1.1 drops old.txt and the folder skins/, changes main.txt and the default
# settings, adds new.txt; both name settings.ini as the user's settings.
make_version() {  # make_version VERSION: $sandbox/setup-VERSION
  upgrade_source "$1"
  local src="$sandbox/src-$1/Clock"
  "$mkinstaller" "$src" --title 時計 --addon-version "$1" --user-file settings.ini \
    --stub "$stub" -o "$sandbox/setup-$1" >/dev/null || { echo "cannot make $1" >&2; exit 1; }
}
make_version 1.0
make_version 1.1

list="$host/engadget.xml"
entry='<EnableGadget isOpen="1" basename="gadget">Clock</EnableGadget>'

addon="$host/gadget/Clock"
record="$host/.tovik-installed/gadget-Clock.xml"
log="$sandbox/log.jsonl"
out="$sandbox/out.txt" err="$sandbox/err.txt"
# run VERSION INPUT ARGUMENTS...: one run, its output in $out and $err, its
# status in $status, its record appended to $log.
run() {
  local version=$1 input=$2
  shift 2
  printf "$input" | timeout 60 "$sandbox/setup-$version" "$@" --log "$log" >"$out" 2>"$err"
  status=$?
}
# Every file and folder of the host folder but the lock file, with contents.
tree_hash() {
  (cd "$host" && find . ! -name .tovik-install.lock -printf '%y %P\n' | sort &&
    find . -type f ! -name .tovik-install.lock -print0 | sort -z | xargs -0 cat) | md5sum
}
# events: the events of the last run in the log, one per line: the event,
# then its result, answer, why or the file's name.
events() {
  awk -v n="$(grep -c '"event":"start"' "$log")" '/"event":"start"/ { s++ } s == n' "$log" |
    jq -r '[.event, (.result // .answer // .why // (.path // "" | split("/") | last) // "")] | join(" ")'
}
has_event() { events | grep -qxF -- "$1"; }

upgrade_line='インストール済みのバージョン 1.0 を 1.1 に更新します。'
downgrade_line='インストール済みのバージョン 1.1 より古いバージョン 1.0 に戻します。'
repair_line='インストール済みと同じバージョン 1.1 を入れ直して修復します。'
removal_question='「時計」をアンインストールしてもよろしいですか？'
removed_line='「時計」のアンインストールが完了しました。'
kept_line='変更または追加されたため、次のファイルは残しました。'
no_record='このアドオンは、アンインストールできるバージョンのインストーラでインストールされていないため、削除できません。'

# The installation of 1.0 and the user's changes are the same in both cases.
run 1.0 '' --silent
check "1.0: exit 0" [ "$status" -eq 0 ]
check "1.0: its record" [ -f "$record" ]
check "1.0: the list entry" contains "$list" "$entry"
printf '[clock]\ncolour=mine\n' >"$addon/settings.ini"
printf 'my notes\n' >"$addon/mine.txt"

if [ "$case_name" = silent ]; then
  # Without --overwrite the folder is kept, as when the user answers No.
  before=$(tree_hash)
  run 1.1 '' --silent
  check "1.1 without --overwrite: exit 1" [ "$status" -eq 1 ]
  check "1.1 without --overwrite: the version line" contains "$err" "$upgrade_line"
  check "1.1 without --overwrite: nothing changed" [ "$(tree_hash)" = "$before" ]
  run 1.1 '' --silent --overwrite
else
  # The install dialog's Enter, the overwrite question's Yes, the finished
  # dialog's Enter.
  run 1.1 '\ny\n\n'
  check "1.1: the version line under the question" contains "$out" "$upgrade_line"
fi
check "1.1: exit 0" [ "$status" -eq 0 ]
check "1.1: the record found" has_event "previousRecord found"
check "1.1: main.txt changed" [ "$(cat "$addon/main.txt")" = "main 1.1" ]
check "1.1: new.txt added" [ -f "$addon/new.txt" ]
check "1.1: keep.txt stays" [ -f "$addon/keep.txt" ]
check "1.1: old.txt gone" [ ! -e "$addon/old.txt" ]
check "1.1: the folder skins gone" [ ! -e "$addon/skins" ]
check "1.1: old.txt told" has_event "fileRemoved old.txt"
check "1.1: face.txt told" has_event "fileRemoved face.txt"
check "1.1: mine.txt kept" [ "$(cat "$addon/mine.txt")" = "my notes" ]
check "1.1: the user's settings kept" [ "$(cat "$addon/settings.ini")" = $'[clock]\ncolour=mine' ]
check "1.1: the new default beside" [ "$(cat "$addon/settings.ini.tovik-new")" = $'[clock]\ncolour=1.1' ]
check "1.1: the settings told" has_event "fileKept settings"
check "1.1: the record names 1.1" contains "$record" "<version>1.1</version>"
check "1.1: the list holds the entry once" [ "$(grep -o "$entry" "$list" | wc -l)" -eq 1 ]
check "1.1: installed" has_event "outcome installed"

# The older version: refused without --downgrade, nothing changed.
before=$(tree_hash)
if [ "$case_name" = silent ]; then
  run 1.0 '' --silent --overwrite
  check "1.0 again: exit 1" [ "$status" -eq 1 ]
  check "1.0 again: one line" [ "$(wc -l <"$err")" -eq 1 ]
  check "1.0 again: both versions in the line" contains "$err" "$downgrade_line"
  check "1.0 again: asked as a downgrade" has_event "question no"
  check "1.0 again: nothing changed" [ "$(tree_hash)" = "$before" ]
  check "1.0 again: about a downgrade" bash -c "jq -se 'map(select(.event == \"question\")) | last.about == \"downgrade\"' '$log' >/dev/null"
  run 1.0 '' --silent --overwrite --downgrade
else
  run 1.0 '\nn\n\n'
  check "1.0 declined: the downgrade line" contains "$out" "$downgrade_line"
  check "1.0 declined: exit 1" [ "$status" -eq 1 ]
  check "1.0 declined: nothing changed" [ "$(tree_hash)" = "$before" ]
  run 1.0 '\ny\n\n'
fi
check "downgrade: exit 0" [ "$status" -eq 0 ]
check "downgrade: main.txt of 1.0" [ "$(cat "$addon/main.txt")" = "main 1.0" ]
check "downgrade: old.txt back" [ -f "$addon/old.txt" ]
check "downgrade: new.txt gone" [ ! -e "$addon/new.txt" ]
check "downgrade: the user's settings kept" [ "$(cat "$addon/settings.ini")" = $'[clock]\ncolour=mine' ]
check "downgrade: the record names 1.0" contains "$record" "<version>1.0</version>"

# The same version again: a repair, which puts back a deleted file.
rm "$addon/keep.txt"
if [ "$case_name" = silent ]; then
  run 1.0 '' --silent --overwrite
else
  run 1.0 '\ny\n\n'
  check "repair: the repair line" contains "$out" "インストール済みと同じバージョン 1.0 を入れ直して修復します。"
fi
check "repair: exit 0" [ "$status" -eq 0 ]
check "repair: keep.txt back" [ -f "$addon/keep.txt" ]
check "repair: the user's settings kept" [ "$(cat "$addon/settings.ini")" = $'[clock]\ncolour=mine' ]
# The way back to 1.1, for the removal of the newest version.
run 1.1 '' --silent --overwrite
check "1.1 again: exit 0" [ "$status" -eq 0 ]
if [ "$case_name" = silent ]; then
  run 1.1 '' --silent --overwrite
  check "repair 1.1: exit 0" [ "$status" -eq 0 ]
  check "repair 1.1: the repair line" bash -c "jq -se 'map(select(.event == \"question\")) | last.text | endswith(\"$repair_line\")' '$log' >/dev/null"
fi

# --- The removal -----------------------------------------------------------
# The user's list holds other gadgets, in the user's own odd spacing, which
# the removal keeps byte for byte.
printf '<?xml version="1.0" encoding="Shift_JIS" ?>\r\n<EnableGadgets>\n\t<EnableGadget isOpen="0" basename="gadget">a</EnableGadget>  \n  %s\r\n<EnableGadget isOpen="1" basename="gadget">b</EnableGadget>\n   </EnableGadgets>\n' "$entry" >"$list"
cp "$list" "$sandbox/list-installed"
if [ "$case_name" = silent ]; then
  run 1.1 '' --uninstall --silent
  check "removal: one line" [ "$(wc -l <"$err")" -eq 1 ]
  check "removal: completed" contains "$err" "$removed_line"
else
  # Declined first: nothing changes.
  before=$(tree_hash)
  run 1.1 'n\n' --uninstall
  check "removal declined: asked" contains "$out" "$removal_question"
  check "removal declined: exit 2" [ "$status" -eq 2 ]
  check "removal declined: nothing changed" [ "$(tree_hash)" = "$before" ]
  # Yes, then the completion's Enter.
  run 1.1 'y\n\n' --uninstall
  check "removal: asked" contains "$out" "$removal_question"
  check "removal: completed" contains "$out" "$removed_line"
  check "removal: the kept files named" contains "$out" "$kept_line"
  check "removal: the changed settings named" contains "$out" "$addon/settings.ini"
fi
check "removal: exit 0" [ "$status" -eq 0 ]
check "removal: the record gone" [ ! -e "$record" ]
for file in main.txt keep.txt new.txt settings.ini.tovik-new; do
  check "removal: $file gone" [ ! -e "$addon/$file" ]
done
check "removal: mine.txt kept" [ "$(cat "$addon/mine.txt")" = "my notes" ]
check "removal: the changed settings kept" [ "$(cat "$addon/settings.ini")" = $'[clock]\ncolour=mine' ]
check "removal: nothing else left" [ "$(cd "$addon" && ls -A | tr '\n' ' ')" = "mine.txt settings.ini " ]
python3 - "$sandbox/list-installed" "$list" "$entry" <<'EOF'
import sys
installed, now, entry = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), sys.argv[3].encode()
sys.exit(0 if installed.count(entry) == 1 and installed.replace(entry, b'') == now else 1)
EOF
check "removal: the list but for the entry" [ $? -eq 0 ]
check "removal: the record read" has_event "previousRecord found"
check "removal: the files told" has_event "fileRemoved main.txt"
check "removal: mine.txt is no file of the record" bash -c "! grep -q 'mine.txt' '$log'"
check "removal: the changed settings told" has_event "fileKept changed"
check "removal: the list entry taken out" bash -c "jq -se 'map(select(.event == \"list\")) | last.removed == true' '$log' >/dev/null"
check "removal: outcome removed" has_event "outcome removed"

# Again: no record, nothing to remove.
before=$(tree_hash)
if [ "$case_name" = silent ]; then
  run 1.1 '' --uninstall --silent
  check "again: the message" contains "$err" "$no_record"
else
  run 1.1 '\n' --uninstall
  check "again: the message" contains "$out" "$no_record"
fi
check "again: exit 2" [ "$status" -eq 2 ]
check "again: no record" has_event "outcome not removed"
check "again: nothing changed" [ "$(tree_hash)" = "$before" ]

echo "$case_name: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || { echo "last output:" >&2; cat "$out" "$err" >&2; exit 1; }
