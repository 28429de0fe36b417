#!/usr/bin/env bash
# Takes the screenshots of docs/screenshots/: each dialog and message box of
# tovik-setup, on a private Xvfb, with a window manager's title bar when
# openbox is installed (the title shows the caption and the close box).
#
#   tests/gui/screenshots.sh BUILD_DIR [OUTPUT_DIR]
source "$(dirname "$0")/lib.sh"
out=${2:-$(cd "$(dirname "$0")/../.." && pwd)/docs/screenshots}
mkdir -p "$out"
command -v import >/dev/null || fail "import (imagemagick) is not installed"
start_x

if command -v openbox >/dev/null; then
  # The title bar shows only what the dialogs have: icon, caption, close box.
  cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><name>Clearlooks</name><titleLayout>NLC</titleLayout></theme>
</openbox_config>
XML
  openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
  own_pids+=($!)
  for i in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

# Saves the window found by wait_window, with its frame, as $1.png.
shoot() {
  local left=0 right=0 top=0 bottom=0 extents
  sleep 0.5  # the first drawing
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
  [ -n "$extents" ] && IFS=', ' read -r left right top bottom <<<"$extents"
  import -window root -crop "$((WIDTH + left + right))x$((HEIGHT + top + bottom))+$((X - left))+$((Y - top))" \
    +repage -strip "$out/$1.png"
  echo "$out/$1.png"
}

# A running host: the question before anything else, then the dialog, the
# completion, and the box before the host starts again.
make_sandbox host
cp "$build/tests/support/tovik" "$sandbox/host/tovik"
"$sandbox/host/tovik" &
own_pids+=($!)
wait_lines "$sandbox/host/starts.log" 1
start_app "$setup"
wait_window message-box
shoot message_host_running
xdotool key Return
wait_window install
xdotool mousemove 5 5
shoot install_dialog
xdotool key Return
for i in $(seq 100); do [ -f "$sandbox/host/engadget.xml" ] && break; sleep 0.05; done
wait_window install
shoot install_dialog_finished
xdotool key Return
wait_window message-box
shoot message_host_starting
xdotool key Return
wait_exit
stop_host "$sandbox/host"
rm -rf "$sandbox"

# The add-on folder exists: the question, then after No the failure.
make_sandbox host
mkdir -p "$sandbox/host/gadget/TovikMiniClock"
start_app "$setup"
wait_window install
xdotool key Return
wait_window message-box
question=$window
shoot message_overwrite
xdotool key n
for i in $(seq 100); do window_shown "$question" || break; sleep 0.05; done
wait_window message-box
shoot message_install_failed
xdotool key Return
wait_exit
rm -rf "$sandbox"

# No host.
make_sandbox nohost
start_app "$setup"
wait_window host-missing
shoot host_missing_dialog
xdotool key Escape
wait_exit
rm -rf "$sandbox"

# Upgrades and removal: versions 1.0 and 1.1 of the sample, both with a
# settings file, installed over each other and then removed.
sample="$(cd "$(dirname "$0")/../.." && pwd)/resources/sample"
for version in 1.0 1.1; do
  mkdir -p "$work/src-$version"
  cp -r "$sample/TovikMiniClock" "$work/src-$version/"
  printf '[clock]\ncolour=%s\n' "$version" >"$work/src-$version/TovikMiniClock/settings.ini"
  "$build/tools/tovik-mkinstaller" "$work/src-$version/TovikMiniClock" --title ミニ時計 \
    --addon-version "$version" --user-file settings.ini --stub "$build/tools/tovik-setup-stub" \
    -o "$work/setup-$version" >/dev/null
done
make_sandbox host
"$work/setup-1.0" --silent 2>/dev/null || fail "1.0 was not installed"
printf '[clock]\ncolour=mine\n' >"$sandbox/host/gadget/TovikMiniClock/settings.ini"
# version_question INSTALLER NAME ANSWER: the overwrite question with its
# version line, answered; after No the failure box is closed too.
version_question() {
  start_app "$1"
  wait_window install
  xdotool key Return
  wait_window message-box
  question=$window
  shoot "$2"
  xdotool key "$3"
  for i in $(seq 100); do window_shown "$question" || break; sleep 0.05; done
  if [ "$3" = y ]; then
    wait_window install
  else
    wait_window message-box
  fi
  xdotool key Return
  wait_exit
}
version_question "$work/setup-1.1" message_upgrade y
version_question "$work/setup-1.1" message_repair n
version_question "$work/setup-1.0" message_downgrade n
# The removal: its question, its completion with the files kept, and the
# message of a second removal, which finds no record.
start_app "$work/setup-1.1" --uninstall
wait_window message-box
question=$window
shoot message_uninstall
xdotool key y
for i in $(seq 100); do window_shown "$question" || break; sleep 0.05; done
wait_window message-box
shoot message_uninstalled
xdotool key Return
wait_exit
start_app "$work/setup-1.1" --uninstall
wait_window message-box
shoot message_uninstall_no_record
xdotool key Return
wait_exit
