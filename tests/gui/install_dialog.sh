#!/usr/bin/env bash
# The installer dialog of tovik-setup: Enter installs and leaves the dialog
# open with the finish button, Enter again ends it (exit 0); Esc and the close
# box end it with nothing installed (exit 2). With the stand-in installation:
# a click installs and Esc afterwards gives the code 2; the space bar
# finishes, after the information box about the host.
source "$(dirname "$0")/lib.sh"
start_x

# Enter, then Enter again.
make_sandbox host
start_app "$setup"
wait_window install
dialog=$window
expect_eq "$X,$Y" "$(((1024 - WIDTH) / 2)),$(((768 - HEIGHT) / 2))" "dialog centred on the screen"
xdotool key Return
for i in $(seq 100); do [ -f "$sandbox/host/engadget.xml" ] && break; sleep 0.05; done
sleep 0.3
window_shown "$dialog" || fail "the dialog closed after the first Enter"
app_running || fail "tovik-setup ended after the first Enter"
xdotool key Return
wait_exit
expect_eq "$exit_status" 0 "exit status after Enter, Enter"
for f in gadget/TovikMiniClock/gadget.xml gadget/TovikMiniClock/movie.swf engadget.xml; do
  [ -s "$sandbox/host/$f" ] || fail "$f is missing"
done
grep -q 'isOpen="1"' "$sandbox/host/engadget.xml" || fail "the gadget is not in the list"

# Esc, and the close box: nothing installed.
for way in escape close; do
  rm -rf "$sandbox"
  make_sandbox host
  start_app "$setup"
  wait_window install
  if [ $way = escape ]; then xdotool key Escape; else "$probe" close "$window"; fi
  wait_exit
  expect_eq "$exit_status" 2 "exit status after $way"
  # The host folder's lock file, which every installer leaves, aside.
  left=$(ls -A "$sandbox/host" | grep -v -x -F .tovik-install.lock || true)
  [ -z "$left" ] || fail "$way installed something: $left"
done

# A click on the button installs; Esc afterwards ends the dialog with 2.
read -r _ ux uy < <("$harness" units | grep '^install ')
start_app "$harness" install ok
wait_window install
xdotool mousemove $((X + (60 + 23) * ux / 4)) $((Y + (53 + 8) * uy / 8)) click 1
sleep 0.3
xdotool mousemove 5 5 key Escape
wait_exit
expect_eq "$exit_status" 2 "dialog code after a click and Esc"
expect_eq "$(cat "$work/output")" "installed
code 2" "output after a click and Esc"

# A host that was running: the finish press (the space bar on the focused
# button) tells that it starts again.
start_app "$harness" install --host-running ok
wait_window install
xdotool key Return
sleep 0.3
xdotool key space
wait_window message-box
xdotool key Return
wait_exit
expect_eq "$exit_status" 0 "dialog code after the information box"

# While the files are written the window answers: Esc asks whether to stop,
# and Yes stops it as cancelled, with the progress shown; the close box asks
# too, and No lets it finish.
start_app "$harness" install slow
wait_window install
xdotool key Return
sleep 0.6
xdotool key Escape
wait_window message-box
xdotool key Return
wait_exit
expect_eq "$exit_status" 2 "dialog code after Esc and Yes during the work"
files=$(sed -n 's/^stopped after //p' "$work/output")
[ -n "$files" ] && [ "$files" -gt 0 ] && [ "$files" -lt 100 ] ||
  fail "not stopped mid-way: $(cat "$work/output")"
grep -qx "progress $files / 100 ファイル $files / 100 KB" "$work/output" ||
  fail "progress not shown: $(cat "$work/output")"
start_app "$harness" install slow
wait_window install
dialog=$window
xdotool key Return
sleep 0.6
"$probe" close "$dialog"
wait_window message-box
xdotool key n
for i in $(seq 100); do grep -q '^installed' "$work/output" && break; sleep 0.05; done
expect_eq "$(head -2 "$work/output" | tail -1)" "installed 100" "No to the stop lets it finish"
xdotool key Return
wait_exit
expect_eq "$exit_status" 0 "dialog code after No to the stop"
echo PASS
