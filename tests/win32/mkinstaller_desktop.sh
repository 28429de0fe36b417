#!/usr/bin/env bash
# tovik-mkinstaller.exe as an author with a mouse meets it, under Wine:
# started in a console window of its own (wine start, as Explorer starts a
# console program), with a folder dropped on it or with nothing, its message
# boxes read and answered by tovik-answer-box. Run by tests/win32/run-tests
# (display, prefix, warm Wine server).
#
# usage: mkinstaller_desktop.sh BUILD_WIN SAMPLE_DIR
set -uo pipefail

build=$1 sample_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"
wine_env "$build"
[ -n "${DISPLAY:-}" ] || { echo "no display: run through tests/win32/run-tests" >&2; exit 77; }

answer=$build/tests/support/tovik-answer-box.exe
caption=tovik-mkinstaller
work_name=tovik-mkinstaller-desktop
work=$WINEPREFIX/drive_c/$work_name
work_windows="C:\\$work_name"
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
# The tool with the bare installer beside it, as the authors' download has
# them; an add-on with its descriptor in a Japanese folder, and one without.
mkdir -p "$work/tools" "$work/作品" "$work/下書き"
cp "$build/tools/tovik-mkinstaller.exe" "$build/tools/tovik-setup.exe" "$work/tools/"
cp -r "$sample_dir/TovikMiniClock" "$sample_dir/descriptor.xml" "$work/作品/"
cp -r "$sample_dir/TovikMiniClock" "$work/下書き/ミニ時計"
echo "not an add-on" >"$work/下書き/notes.txt"

# drop [ARGUMENT...]: starts the tool as Explorer does, in a console of its
# own; its exit status later from dropped.
drop() {
  rm -f "$work/status"
  (cd "$work" && wine start /wait "$work_windows\\tools\\tovik-mkinstaller.exe" "$@" \
     >/dev/null 2>&1; echo $? >"$work/status") &
}
# dropped: waits for the tool; its exit status in $status.
dropped() {
  wait_until [ -s "$work/status" ]
  status=$(cat "$work/status" 2>/dev/null || echo none)
}
# box BUTTON: the box's text in $box_text, once BUTTON is clicked.
box() { box_text=$(wine "$answer" "$caption" "$1" 2>&1 | tr -d '\r'); }
version_of() { (cd "$work" && wine "$1" --version 2>&1 | tr -d '\r'); }

made="$work/作品/TovikMiniClock-setup.exe"
drop "$work_windows\\作品\\TovikMiniClock"
box ok
dropped
check "dropped: exit 0" [ "$status" = 0 ]
check "dropped: the box names the installer" grep -qF "Made the installer $work_windows\\作品\\TovikMiniClock-setup.exe" <<<"$box_text"
check "dropped: with the descriptor beside" grep -qF "with the descriptor $work_windows\\作品\\descriptor.xml" <<<"$box_text"
check "dropped: an installer of the add-on" grep -qF "add-on: ミニ時計 1.0 (gadget)" <<<"$(version_of "$made")"

# An installer already there: No leaves it; Yes replaces it.
printf 'an older installer' >"$made"
drop "$work_windows\\作品\\TovikMiniClock"
box no
dropped
check "No: asked first" grep -qF "TovikMiniClock-setup.exe is already there" <<<"$box_text"
check "No: exit 1" [ "$status" = 1 ]
check "No: the installer as it was" [ "$(cat "$made")" = 'an older installer' ]
drop "$work_windows\\作品\\TovikMiniClock"
box yes
box ok
dropped
check "Yes: exit 0" [ "$status" = 0 ]
check "Yes: told" grep -qF "Made the installer" <<<"$box_text"
check "Yes: replaced" grep -qF "add-on: ミニ時計 1.0 (gadget)" <<<"$(version_of "$made")"

# Without a descriptor the folder's name is the title; the trailing
# separator of a folder is ignored.
drop "$work_windows\\下書き\\ミニ時計\\"
box ok
dropped
check "no descriptor: exit 0" [ "$status" = 0 ]
check "no descriptor: titled by the folder" grep -qF 'titled "ミニ時計"' <<<"$box_text"
check "no descriptor: an installer of it" grep -qF "add-on: ミニ時計 (gadget)" <<<"$(version_of "$work/下書き/ミニ時計-setup.exe")"

# A file dropped, and other arguments: the error in a box.
drop "$work_windows\\下書き\\notes.txt"
box ok
dropped
check "a file: exit 1" [ "$status" = 1 ]
check "a file: told so" grep -qF "notes.txt: not a folder" <<<"$box_text"
check "a file: nothing made" [ ! -e "$work/下書き/notes.txt-setup.exe" ]
drop --title Clock
box ok
dropped
check "other arguments: exit 2" [ "$status" = 2 ]
check "other arguments: the usage error" grep -qF "the add-on's folder or archive is missing" <<<"$box_text"

# No argument: the usage.
drop
box ok
dropped
check "usage: exit 0" [ "$status" = 0 ]
check "usage: how to drop" grep -qF "Drop an add-on's folder on tovik-mkinstaller" <<<"$box_text"
check "usage: the synopsis" grep -qF "usage: tovik-mkinstaller [options] SOURCE -o INSTALLER" <<<"$box_text"

# From a console it shares (here none: a pipe), no box: the line on standard
# error, as before.
out=$(cd "$work" && wine "$work/tools/tovik-mkinstaller.exe" 2>&1 | tr -d '\r')
check "shared console: the error printed" grep -qF "tovik-mkinstaller: the add-on's folder or archive is missing" <<<"$out"

echo "mkinstaller_desktop: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
