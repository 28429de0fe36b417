#!/usr/bin/env bash
# An add-on's upgrade, downgrade, repair and removal with the Windows
# installers under Wine: version 1.0 installed, changed by the user, upgraded
# to 1.1, refused and then taken back to 1.0, repaired and removed, first with
# /S and --silent, then once through the windows (the version line of the
# overwrite question and the removal's question and completion read and
# answered by tovik-answer-box). Run by tests/win32/run-tests (display,
# prefix, warm Wine server), in a prefix of code page 932 or, through
# wine-variant, of 1252.
#
# usage: upgrade_e2e.sh BUILD_WIN MKINSTALLER
#   BUILD_WIN    the Windows tree (tools/tovik-mkinstaller.exe, the bare
#                installer, tests/support/tovik.exe and tovik-answer-box.exe)
#   MKINSTALLER  the Linux tree's tovik-mkinstaller
set -uo pipefail

build=$1 mkinstaller=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"
wine_env "$build"
[ -n "${DISPLAY:-}" ] || { echo "no display: run through tests/win32/run-tests" >&2; exit 77; }
command -v xdotool >/dev/null || { echo "no xdotool" >&2; exit 77; }
command -v jq >/dev/null || { echo "no jq" >&2; exit 77; }

answer=$build/tests/support/tovik-answer-box.exe
sandbox_name=tovik-upgrade-e2e
sandbox=$WINEPREFIX/drive_c/$sandbox_name
windows="C:\\$sandbox_name"
host=$sandbox/host
rm -rf "$sandbox"
mkdir -p "$host"
cleanup() {
  wine reg delete 'HKCU\Software\TOVIK' /f >/dev/null 2>&1
  rm -rf "$sandbox"
}
trap cleanup EXIT
wine reg add 'HKCU\Software\TOVIK' /v path /t REG_SZ /d "$windows\\host" /f >/dev/null 2>&1
cp "$build/tests/support/tovik.exe" "$host/tovik.exe"
cp "$build/tools/tovik-setup-stub.exe" "$sandbox/stub.exe"

# --- The two versions: 1.0 by tovik-mkinstaller.exe, 1.1 by the Linux tool --
upgrade_source 1.0
upgrade_source 1.1
(cd "$sandbox" && wine "$build/tools/tovik-mkinstaller.exe" "$windows\\src-1.0\\Clock" --title 時計 \
  --addon-version 1.0 --user-file settings.ini --stub "$windows\\stub.exe" \
  -o "$windows\\setup-1.0.exe" >/dev/null 2>&1)
check "1.0 made by tovik-mkinstaller.exe" [ -f "$sandbox/setup-1.0.exe" ]
"$mkinstaller" "$sandbox/src-1.1/Clock" --title 時計 --addon-version 1.1 --user-file settings.ini \
  --stub "$sandbox/stub.exe" -o "$sandbox/setup-1.1.exe" >/dev/null
check "1.1 made by the Linux tool" [ -f "$sandbox/setup-1.1.exe" ]

addon=$host/gadget/Clock
record=$host/.tovik-installed/gadget-Clock.xml
list=$host/engadget.xml
entry='<EnableGadget isOpen="1" basename="gadget">Clock</EnableGadget>'
log=$sandbox/log.jsonl
# run VERSION ARGUMENTS...: a silent run; its standard error (the line) in
# $err_text, its status in $status, its record appended to the log.
run() {
  local version=$1
  shift
  (cd "$sandbox" && wine "$sandbox/setup-$version.exe" "$@" "/LOG=$windows\\log.jsonl" \
    </dev/null >"$sandbox/out.txt" 2>"$sandbox/err.txt")
  status=$?
  err_text=$(tr -d '\r' <"$sandbox/err.txt")
}
tree_hash() {
  (cd "$host" && find . ! -name .tovik-install.lock -printf '%y %P\n' | sort &&
    find . -type f ! -name .tovik-install.lock -print0 | sort -z | xargs -0 cat) | md5sum
}
# has_event TEXT: the last run's events hold "EVENT RESULT" (its result,
# answer, why, or the last name of its path).
has_event() {
  awk -v n="$(grep -c '"event":"start"' "$log")" '/"event":"start"/ { s++ } s == n' "$log" |
    jq -r '[.event, (.result // .answer // .why // (.path // "" | split("\\") | last) // "")] | join(" ")' |
    grep -qxF -- "$1"
}
settings_kept() { [ "$(tr -d '\r' <"$addon/settings.ini")" = $'[clock]\ncolour=mine' ]; }
user_changes() {
  printf '[clock]\ncolour=mine\n' >"$addon/settings.ini"
  printf 'my notes\n' >"$addon/mine.txt"
}
# The user's list, with other gadgets and odd spacing, which a removal
# keeps byte for byte but for its entry.
user_list() {
  printf '<?xml version="1.0" encoding="Shift_JIS" ?>\r\n<EnableGadgets>\n\t<EnableGadget isOpen="0" basename="gadget">a</EnableGadget>  \n  %s\r\n<EnableGadget isOpen="1" basename="gadget">b</EnableGadget>\n   </EnableGadgets>\n' "$entry" >"$list"
  printf '<?xml version="1.0" encoding="Shift_JIS" ?>\r\n<EnableGadgets>\n\t<EnableGadget isOpen="0" basename="gadget">a</EnableGadget>  \n  \r\n<EnableGadget isOpen="1" basename="gadget">b</EnableGadget>\n   </EnableGadgets>\n' >"$sandbox/list-removed"
}
removed() {  # removed WHAT: the state after a removal
  check "$1: the record gone" [ ! -e "$record" ]
  check "$1: only the user's files left" [ "$(cd "$addon" && ls -A | tr '\n' ' ')" = "mine.txt settings.ini " ]
  check "$1: the changed settings kept" settings_kept
  check "$1: the list but for the entry" cmp -s "$list" "$sandbox/list-removed"
}

upgrade_line='インストール済みのバージョン 1.0 を 1.1 に更新します。'
downgrade_line='インストール済みのバージョン 1.1 より古いバージョン 1.0 に戻します。'
repair_line='インストール済みと同じバージョン 1.1 を入れ直して修復します。'
removal_question='「時計」をアンインストールしてもよろしいですか？'
removed_line='「時計」のアンインストールが完了しました。'
kept_line='変更または追加されたため、次のファイルは残しました。'
no_record='このアドオンは、アンインストールできるバージョンのインストーラでインストールされていないため、削除できません。'

# --- Silent ----------------------------------------------------------------
run 1.0 /S
check "1.0: exit 0" [ "$status" = 0 ]
check "1.0: the list entry" contains "$list" "$entry"
user_changes
run 1.1 /S --overwrite
check "1.1: exit 0" [ "$status" = 0 ]
check "1.1: main.txt changed" [ "$(cat "$addon/main.txt")" = "main 1.1" ]
check "1.1: new.txt added" [ -f "$addon/new.txt" ]
check "1.1: old.txt and skins gone" bash -c "[ ! -e '$addon/old.txt' ] && [ ! -e '$addon/skins' ]"
check "1.1: old.txt told" has_event "fileRemoved old.txt"
check "1.1: mine.txt kept" [ "$(cat "$addon/mine.txt")" = "my notes" ]
check "1.1: the user's settings kept" settings_kept
check "1.1: the new default beside" [ "$(cat "$addon/settings.ini.tovik-new")" = $'[clock]\ncolour=1.1' ]
check "1.1: the settings told" has_event "fileKept settings"
before=$(tree_hash)
run 1.0 --silent --overwrite
check "1.0 again: exit 1" [ "$status" = 1 ]
check "1.0 again: both versions in the line" grep -qF "$downgrade_line" <<<"$err_text"
check "1.0 again: nothing changed" [ "$(tree_hash)" = "$before" ]
run 1.0 /S --overwrite --downgrade
check "downgrade: exit 0" [ "$status" = 0 ]
check "downgrade: old.txt back, new.txt gone" bash -c "[ -f '$addon/old.txt' ] && [ ! -e '$addon/new.txt' ]"
check "downgrade: the user's settings kept" settings_kept
run 1.1 /S --overwrite
check "1.1 again: exit 0" [ "$status" = 0 ]
run 1.1 /S --overwrite
check "repair: exit 0" [ "$status" = 0 ]
check "repair: asked as a repair" bash -c "jq -se 'map(select(.event == \"question\")) | last.text | endswith(\"$repair_line\")' '$log' >/dev/null"
user_list
run 1.1 /S /UNINSTALL
check "/UNINSTALL: exit 0" [ "$status" = 0 ]
check "/UNINSTALL: completed" grep -qF "$removed_line" <<<"$err_text"
check "/UNINSTALL: outcome removed" has_event "outcome removed"
removed "/UNINSTALL"
before=$(tree_hash)
run 1.1 --silent --uninstall
check "--uninstall again: exit 2" [ "$status" = 2 ]
check "--uninstall again: no record" grep -qF "$no_record" <<<"$err_text"
check "--uninstall again: nothing changed" [ "$(tree_hash)" = "$before" ]
# --uninstall of an add-on that is there.
rm -rf "$addon"
run 1.1 /S
user_changes
user_list
run 1.1 --silent --uninstall
check "--uninstall: exit 0" [ "$status" = 0 ]
removed "--uninstall"

# --- Through the windows -----------------------------------------------------
rm -rf "$addon" "$host/.tovik-installed" "$list"
run 1.0 /S
user_changes
# start VERSION ARGUMENTS...: an installer with its windows; its status later
# from finished.
start() {
  local version=$1
  shift
  rm -f "$sandbox/status"
  (cd "$sandbox" && wine "$sandbox/setup-$version.exe" "$@" >/dev/null 2>&1; echo $? >"$sandbox/status") &
}
finished() {
  wait_until [ -s "$sandbox/status" ]
  status=$(cat "$sandbox/status" 2>/dev/null || echo none)
}
# box CAPTION BUTTON: the box's text in $box_text, once BUTTON is clicked.
box() { box_text=$(wine "$answer" "$1" "$2" 2>&1 | tr -d '\r'); }
# press_dialog: the installer dialog's button, pressed once it is shown.
press_dialog() {
  local id
  wait_until bash -c "xdotool search --onlyvisible --name '^ガジェットインストーラ\$' >/dev/null 2>&1"
  id=$(xdotool search --onlyvisible --name '^ガジェットインストーラ$' | head -1)
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.5
  xdotool key --delay 100 Return
}
start 1.1
press_dialog
box "時計のインストール" yes
check "dialogs: the version line" grep -qF "$upgrade_line" <<<"$box_text"
wait_until [ -f "$addon/new.txt" ]
sleep 0.5
press_dialog
finished
check "dialogs: upgraded" [ "$status" = 0 ]
check "dialogs: the new default beside" [ -f "$addon/settings.ini.tovik-new" ]
user_list
start 1.1 /UNINSTALL
box "時計のアンインストール" yes
check "dialogs: the removal question" grep -qF "$removal_question" <<<"$box_text"
box "時計のアンインストール" ok
check "dialogs: the completion" grep -qF "$removed_line" <<<"$box_text"
check "dialogs: the kept files named" grep -qF "$kept_line" <<<"$box_text"
check "dialogs: the changed settings named" grep -qF "$windows\\host\\gadget\\Clock\\settings.ini" <<<"$box_text"
finished
check "dialogs: exit 0" [ "$status" = 0 ]
removed "dialogs"

echo "upgrade_e2e${TOVIK_WINE_VARIANT:+ ($TOVIK_WINE_VARIANT)}: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
