#!/usr/bin/env bash
# Message boxes: the question about a running host answered Yes (centred on
# the screen; the host closes, and after the installation the information box
# before it starts again) and No; the overwrite question of tovik-setup
# answered Yes (a click) and No (then the failure box answered OK), centred
# on the dialog; with the
# stand-in program, Yes/No boxes answered by Enter, Tab and Enter, N and a
# click, refusing Esc and the close box, and OK boxes answered by Enter, Esc
# and the close box.
source "$(dirname "$0")/lib.sh"
start_x

# The buttons sit at the bottom right: OK or No last, Yes before it.
button_centre() {  # $1: 0 for the last button, 1 for the one before
  echo "$((X + WIDTH - 12 - 44 - $1 * 96)) $((Y + HEIGHT - 10 - 13))"
}

expect_centred_on() {  # $1..$4: the owner's X Y WIDTH HEIGHT
  local dx=$(((X + WIDTH / 2) - ($1 + $3 / 2))) dy=$(((Y + HEIGHT / 2) - ($2 + $4 / 2)))
  [ ${dx#-} -le 1 ] && [ ${dy#-} -le 1 ] || fail "box at $X,$Y ${WIDTH}x$HEIGHT not centred on $*"
}

# A running host: Yes closes it, and it starts again after the finish press.
make_sandbox host
cp "$build/tests/support/tovik" "$sandbox/host/tovik"
"$sandbox/host/tovik" &
own_pids+=($!)
wait_lines "$sandbox/host/starts.log" 1
start_app "$setup"
wait_window message-box
expect_centred_on 0 0 1024 768
xdotool key Return
wait_window install
owner="$X $Y $WIDTH $HEIGHT"
grep -q closed "$sandbox/host/closes.log" || fail "the host was not asked to close"
xdotool key Return
sleep 0.3
xdotool key Return
wait_window message-box
expect_centred_on $owner
xdotool key Return
wait_exit
expect_eq "$exit_status" 0 "exit status with a running host"
wait_lines "$sandbox/host/starts.log" 2
expect_eq "$(grep -c started "$sandbox/host/starts.log")" 2 "host starts"

# damaged_installer_shows_nothing: a copy of the installer with a byte of its
# program's own texts changed shows the box that says it is damaged, centred
# on the screen, before anything else; OK ends it with 2, nothing installed.
stop_host "$sandbox/host"
rm -rf "$sandbox"
make_sandbox host
damaged="$sandbox/damaged-setup"
cp "$setup" "$damaged"
at=$(grep -obaF 'installs the add-on that it carries' "$damaged" | head -1 | cut -d: -f1)
printf 'X' | dd of="$damaged" bs=1 seek=$((at + 3)) conv=notrunc 2>/dev/null
start_app "$damaged"
wait_window message-box
expect_centred_on 0 0 1024 768
xdotool key Return
wait_exit
expect_eq "$exit_status" 2 "exit status of a damaged installer"
[ ! -e "$sandbox/host/gadget" ] || fail "a damaged installer installed"

# No leaves the host running and installs nothing.
stop_host "$sandbox/host"
rm -rf "$sandbox"
make_sandbox host
cp "$build/tests/support/tovik" "$sandbox/host/tovik"
"$sandbox/host/tovik" &
own_pids+=($!)
wait_lines "$sandbox/host/starts.log" 1
start_app "$setup"
wait_window message-box
xdotool key n
wait_exit
expect_eq "$exit_status" 2 "exit status after No to closing the host"
[ ! -e "$sandbox/host/closes.log" ] || fail "No still closed the host"
[ ! -e "$sandbox/host/gadget" ] || fail "No still installed"
stop_host "$sandbox/host"
rm -rf "$sandbox"

# The add-on folder is there already: Yes (a click) installs over it.
make_sandbox host
mkdir -p "$sandbox/host/gadget/TovikMiniClock"
start_app "$setup"
wait_window install
owner="$X $Y $WIDTH $HEIGHT"
xdotool key Return
wait_window message-box
expect_centred_on $owner
xdotool mousemove $(button_centre 1) click 1
wait_window install
for i in $(seq 100); do [ -f "$sandbox/host/engadget.xml" ] && break; sleep 0.05; done
xdotool key Return
wait_exit
expect_eq "$exit_status" 0 "exit status after Yes"
[ -s "$sandbox/host/gadget/TovikMiniClock/gadget.xml" ] || fail "Yes did not install"

# No: nothing installed, the failure is reported, OK ends with 1.
rm -rf "$sandbox"
make_sandbox host
mkdir -p "$sandbox/host/gadget/TovikMiniClock"
start_app "$setup"
wait_window install
xdotool key Return
wait_window message-box
question=$window
xdotool key n
for i in $(seq 100); do window_shown "$question" || break; sleep 0.05; done
wait_window message-box
[ "$window" != "$question" ] || fail "the question stayed"
xdotool key Return
wait_exit
expect_eq "$exit_status" 1 "exit status after No and OK"
[ ! -e "$sandbox/host/engadget.xml" ] || fail "No still wrote the list"

# Yes/No boxes of the stand-in program.
for way in enter tab-enter n click-no escape-then-enter close-then-y; do
  start_app "$harness" message question
  wait_window message-box
  case $way in
    enter) xdotool key Return; want=yes ;;
    tab-enter) xdotool key Tab Return; want=no ;;
    n) xdotool key n; want=no ;;
    click-no) xdotool mousemove $(button_centre 0) click 1; want=no ;;
    escape-then-enter | close-then-y)
      box=$window
      if [ $way = escape-then-enter ]; then xdotool key Escape; else "$probe" close "$box"; fi
      sleep 0.3
      window_shown "$box" || fail "$way: the Yes/No box closed"
      if [ $way = escape-then-enter ]; then xdotool key Return; else xdotool key y; fi
      want=yes ;;
  esac
  wait_exit
  expect_eq "$(cat "$work/output")" "answer $want" "Yes/No box, $way"
done

# OK boxes.
for way in enter escape close click; do
  start_app "$harness" message warning
  wait_window message-box
  case $way in
    enter) xdotool key Return ;;
    escape) xdotool key Escape ;;
    close) "$probe" close "$window" ;;
    click) xdotool mousemove $(button_centre 0) click 1 ;;
  esac
  wait_exit
  expect_eq "$(cat "$work/output")" "answer ok" "OK box, $way"
done
echo PASS
