#!/usr/bin/env bash
# Takes the screenshots of docs/screenshots/win32/: each dialog and message
# box of tovik-setup.exe under Wine, on a private Xvfb, in the Windows tree's
# Wine prefix (its Japanese fonts, and title bars that Wine draws itself).
#
#   tests/gui/win32_screenshots.sh BUILD_WIN_DIR [OUTPUT_DIR]
#
# With TOVIK_WINE_VARIANT=latin (code page 1252) or dpi144 (144 DPI), in that
# prefix instead (tests/win32/wine-env.sh), into docs/screenshots/win32/latin/
# or dpi144/.
#
# The boxes of a running host need the Windows stand-in host
# (tests/support/tovik.exe of the tree); without it they are left out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_WIN_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$root/docs/screenshots/win32${TOVIK_WINE_VARIANT:+/$TOVIK_WINE_VARIANT}}
setup=$build/tools/tovik-setup.exe
. "$here/../e2e/lib.sh"
. "$here/../win32/wine-env.sh"
wine_env "$build"

fail() {
  echo "win32_screenshots: $*" >&2
  exit 1
}
[ -f "$setup" ] || fail "$setup is missing (scripts/build-win makes it)"
for tool in import xdotool xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
mkdir -p "$out"

setup_pid=
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
start_display
"$here/../win32/wine-prefix" "$build"
# A warm Wine server: the first program of a session starts Wine's services.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

host_folder=$WINEPREFIX/drive_c/tovik
register_host() {
  mkdir -p "$host_folder"
  wine reg add 'HKCU\Software\TOVIK' /v path /t REG_SZ /d 'C:\tovik' /f >/dev/null 2>&1
}
unregister_host() {
  wine reg delete 'HKCU\Software\TOVIK' /f >/dev/null 2>&1 || true
  rm -rf "$host_folder"
}

start_setup() {
  wine "$setup" >/dev/null 2>&1 </dev/null &
  setup_pid=$!
}
wait_setup() {
  wait "$setup_pid" || true
  setup_pid=
}

# wait_window CAPTION: the shown X window of that caption, as $window.
wait_window() {
  local i
  for i in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n1 || true)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  fail "no window \"$1\""
}
# wait_gone: until $window is no longer shown.
wait_gone() {
  local i
  for i in $(seq 200); do
    xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  fail "the window stayed"
}

# Keys go to $window, which gets the X input focus first (no window manager
# gives it); the pointer rests in a corner of the screen, off every window,
# so that nothing shows a hover.
key() {
  xdotool mousemove 0 0 windowfocus --sync "$window" key "$@"
}

# shoot NAME: $window with the frame that Wine draws, as NAME.png.
shoot() {
  local x y width height
  sleep 0.5 # the first drawing
  eval "$(xwininfo -id "$window" | awk '
    /Absolute upper-left X/ { print "x=" $NF }
    /Absolute upper-left Y/ { print "y=" $NF }
    /Width:/ { print "width=" $NF }
    /Height:/ { print "height=" $NF }')"
  import -window root -crop "${width}x${height}+${x}+${y}" +repage -strip "$out/$1.png"
  echo "$out/$1.png"
}

# The captions, as the program shows them.
gadget_installer="ガジェットインストーラ"
gadget_install="ガジェットをインストールします"
installation_of="ミニ時計のインストール"

# No host: the host-missing dialog.
unregister_host
start_setup
wait_window "$gadget_installer"
shoot host_missing_dialog
key Escape
wait_setup

# A host folder: the installer dialog, the installation, the finished dialog.
register_host
start_setup
wait_window "$gadget_installer"
shoot install_dialog
key Return
for i in $(seq 100); do [ -f "$host_folder/engadget.xml" ] && break; sleep 0.1; done
sleep 0.5
shoot install_dialog_finished
key Return
wait_setup

# The add-on folder exists now: the question, then after No the failure.
# Without the record of the installation, the question has no version line
# (those are shot below).
rm -rf "$host_folder/.tovik-installed"
start_setup
wait_window "$gadget_installer"
key Return
wait_window "$installation_of"
shoot message_overwrite
key n
wait_gone
wait_window "$installation_of"
shoot message_install_failed
key Return
wait_setup

# A running host: the question before anything else, and the box before it
# is started again.
host=$build/tests/support/tovik.exe
if [ -f "$host" ]; then
  rm -rf "$host_folder/gadget" "$host_folder/starts.log"
  cp "$host" "$host_folder/tovik.exe"
  wine 'C:\tovik\tovik.exe' >/dev/null 2>&1 </dev/null &
  host_pid=$!
  for i in $(seq 100); do grep -q started "$host_folder/starts.log" 2>/dev/null && break; sleep 0.1; done
  start_setup
  wait_window "$gadget_install"
  shoot message_host_running
  key Return
  wait_window "$gadget_installer"
  key Return
  for i in $(seq 100); do [ -f "$host_folder/gadget/TovikMiniClock/gadget.xml" ] && break; sleep 0.1; done
  sleep 0.5
  key Return
  wait_window "$gadget_install"
  shoot message_host_starting
  key Return
  wait_setup
  # The host that the installer started again ends through its quit file.
  for i in $(seq 100); do [ "$(grep -c started "$host_folder/starts.log")" -ge 2 ] && break; sleep 0.1; done
  wait "$host_pid" || true
  touch "$host_folder/quit"
  for i in $(seq 100); do [ -f "$host_folder/quit" ] || break; sleep 0.1; done
else
  echo "win32_screenshots: no $host: the running host's boxes are left out" >&2
fi
unregister_host

# Upgrades and removal: versions 1.0 and 1.1 of the sample, both with a
# settings file, made by tovik-mkinstaller.exe, installed over each other
# and then removed.
versions=$WINEPREFIX/drive_c/tovik-versions
rm -rf "$versions"
for version in 1.0 1.1; do
  mkdir -p "$versions/$version"
  cp -r "$root/resources/sample/TovikMiniClock" "$versions/$version/"
  printf '[clock]\r\ncolour=%s\r\n' "$version" >"$versions/$version/TovikMiniClock/settings.ini"
  wine "$build/tools/tovik-mkinstaller.exe" "C:\\tovik-versions\\$version\\TovikMiniClock" \
    --title ミニ時計 --addon-version "$version" --user-file settings.ini \
    --stub "$(winepath -w "$build/tools/tovik-setup-stub.exe" 2>/dev/null)" \
    -o "C:\\tovik-versions\\setup-$version.exe" >/dev/null 2>&1 </dev/null ||
    fail "the installer of $version was not made"
done
register_host
wine "$versions/setup-1.0.exe" /S >/dev/null 2>&1 </dev/null || fail "1.0 was not installed"
printf '[clock]\r\ncolour=mine\r\n' >"$host_folder/gadget/TovikMiniClock/settings.ini"
uninstallation_of="ミニ時計のアンインストール"
# version_question VERSION NAME ANSWER: the overwrite question with its
# version line, answered; after No the failure box is closed too.
version_question() {
  setup=$versions/setup-$1.exe
  start_setup
  wait_window "$gadget_installer"
  key Return
  wait_window "$installation_of"
  shoot "$2"
  key "$3"
  wait_gone
  if [ "$3" = y ]; then
    for i in $(seq 100); do [ -f "$host_folder/gadget/TovikMiniClock/settings.ini.tovik-new" ] && break; sleep 0.1; done
    sleep 0.5
    wait_window "$gadget_installer"
  else
    wait_window "$installation_of"
  fi
  key Return
  wait_setup
}
version_question 1.1 message_upgrade y
version_question 1.1 message_repair n
version_question 1.0 message_downgrade n
# The removal: its question, its completion with the files kept, and the
# message of a second removal, which finds no record.
remove() {
  wine "$versions/setup-1.1.exe" /UNINSTALL >/dev/null 2>&1 </dev/null &
  setup_pid=$!
}
remove
wait_window "$uninstallation_of"
shoot message_uninstall
key y
wait_gone
wait_window "$uninstallation_of"
shoot message_uninstalled
key Return
wait_setup
remove
wait_window "$uninstallation_of"
shoot message_uninstall_no_record
key Return
wait_setup
setup=$build/tools/tovik-setup.exe
unregister_host
rm -rf "$versions"
