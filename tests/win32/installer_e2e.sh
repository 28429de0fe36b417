#!/usr/bin/env bash
# End-to-end runs of the Windows installer under Wine, driven through its
# windows with xdotool, each with a host folder of its own inside the Wine
# prefix. Run by tests/win32/run-tests (display, prefix, warm Wine server);
# ctest runs the cases one at a time (RESOURCE_LOCK), since the installer's
# and the host's mutexes are the session's own.
#
# usage: installer_e2e.sh CASE BUILD_WIN SAMPLE_DIR MKINSTALLER
#   BUILD_WIN    the Windows tree (tools/tovik-setup.exe, tests/support/tovik.exe)
#   SAMPLE_DIR   resources/sample
#   MKINSTALLER  the Linux tree's tovik-mkinstaller, for installers of other kinds
set -uo pipefail

case_name=$1 build=$2 sample_dir=$3 mkinstaller=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"
wine_env "$build"
[ -n "${DISPLAY:-}" ] || { echo "no display: run through tests/win32/run-tests" >&2; exit 77; }
command -v xdotool >/dev/null || { echo "no xdotool" >&2; exit 77; }

setup=$build/tools/tovik-setup.exe
host_program=$build/tests/support/tovik.exe
sandbox_name=tovik-e2e-$case_name
sandbox=$WINEPREFIX/drive_c/$sandbox_name
host=$sandbox/host
host_windows="C:\\$sandbox_name\\host"
rm -rf "$sandbox"
mkdir -p "$host"

# The stand-in browser: Wine hands ShellExecuteA's web addresses to xdg-open.
mkdir -p "$sandbox/bin"
cat >"$sandbox/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >>"$sandbox/browser.log"
EOS
chmod +x "$sandbox/bin/xdg-open"
export PATH="$sandbox/bin:$PATH"

stop_hosts() {
  [ -f "$host/starts.log" ] || return 0
  touch "$host/quit"
  for _ in $(seq 100); do
    pgrep -f 'tovik\.exe' >/dev/null || break
    sleep 0.05
  done
  rm -f "$host/quit"
}
cleanup() {
  stop_hosts
  wine reg delete 'HKCU\Software\TOVIK' /f >/dev/null 2>&1
  rm -rf "$sandbox"
}
trap cleanup EXIT

register_host() {
  wine reg add 'HKCU\Software\TOVIK' /v path /t REG_SZ /d "$host_windows" /f >/dev/null 2>&1
  cp "$host_program" "$host/tovik.exe"
}
unregister_host() { wine reg delete 'HKCU\Software\TOVIK' /f >/dev/null 2>&1; true; }

# start_setup [INSTALLER]: starts an installer; its pid in setup_pid, its exit
# status later from finish_setup.
start_setup() {
  local installer=${1:-$setup}
  rm -f "$sandbox/status"
  (cd "$sandbox" && wine "$installer" >"$sandbox/out.txt" 2>&1; echo $? >"$sandbox/status") &
  setup_pid=$!
}
# finish_setup: waits for the installer; its exit status in $status.
finish_setup() {
  for _ in $(seq 300); do
    [ -s "$sandbox/status" ] && break
    sleep 0.1
  done
  status=$(cat "$sandbox/status" 2>/dev/null || echo none)
}

# window NAME: the id of the visible window whose title is NAME, waited for
# up to 15 s; empty when none came.
window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
}
# press NAME KEY...: gives the window NAME the keyboard and presses KEYs; the
# window's id in pressed.
press() {
  local name=$1
  shift
  pressed=$(window "$name")
  [ -n "$pressed" ] || { echo "no window \"$name\"" >&2; return 1; }
  xdotool windowfocus --sync "$pressed" 2>/dev/null || xdotool windowfocus "$pressed"
  sleep 0.2
  xdotool key --delay 100 "$@"
}
# closed ID: true once the window ID is no longer shown (waits up to 10 s), so
# that a box with the same title that follows it is not taken for it.
closed() {
  for _ in $(seq 100); do
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    sleep 0.1
  done
  return 1
}
start_host() {
  (cd "$host" && wine "$host/tovik.exe" >/dev/null 2>&1 &)
  for _ in $(seq 150); do
    [ "$(lines "$host/starts.log" started)" -ge "${1:-1}" ] && return
    sleep 0.1
  done
  echo "the host did not start" >&2
}

# finish CAPTION FILE...: once the installation has written FILEs, presses
# the dialog CAPTION's button again, which now finishes.
finish() {
  local caption=$1
  shift
  wait_until bash -c 'for f; do [ -f "$f" ] || exit 1; done' - "$@"
  # The files may be there before the installation ends (a list that was
  # there already), and a key pressed while the installation works is not
  # taken: the button (1007) must say 終了 first.
  local answer=$build/tests/support/tovik-answer-box.exe
  for _ in $(seq 100); do
    wine "$answer" "$caption" read 1007 2>/dev/null | grep -q '終了' && break
    sleep 0.1
  done
  sleep 0.2
  press "$caption" Return
}

installer_caption='ガジェットインストーラ'
ss_caption='スクリーンセーバーインストーラ'
gadget_box='ガジェットをインストールします'
title='ミニ時計'
expected_list="$sandbox/expected.xml"
printf '%s' "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets><EnableGadget isOpen=\"1\" basename=\"gadget\">dummy</EnableGadget></EnableGadgets>" >"$expected_list"

case $case_name in
no_host)
  unregister_host
  start_setup
  check "host-missing dialog" [ -n "$(window "$installer_caption")" ]
  # The link has the keyboard (the default button is hidden); Space clicks it.
  press "$installer_caption" space
  wait_until [ -s "$sandbox/browser.log" ]
  check "download page opened" contains "$sandbox/browser.log" "https://tovik.example/download/"
  press "$installer_caption" Return
  finish_setup
  check "exit 2" [ "$status" = 2 ]
  ;;
host_trailing_space)
  # "C:\...\host " names no folder when only "host" exists: Windows would trim
  # the space of the last name, but the paths below it keep it, so the
  # installation would fail naming the journal's folder. It is no host.
  cp "$host_program" "$host/tovik.exe"
  wine reg add 'HKCU\Software\TOVIK' /v path /t REG_SZ /d "$host_windows " /f >/dev/null 2>&1
  start_setup
  check "host-missing dialog" [ -n "$(window "$installer_caption")" ]
  press "$installer_caption" Return
  finish_setup
  check "exit 2" [ "$status" = 2 ]
  check "nothing written" bash -c "[ ! -e '$host/gadget' ] && [ ! -e '$host/engadget.xml' ]"
  # Silent, with a record that says why.
  (cd "$sandbox" && wine "$setup" /S "/LOG=C:\\$sandbox_name\\record.jsonl" >"$sandbox/out.txt" 2>&1)
  status=$?
  check "silent: exit 2" [ "$status" = 2 ]
  check "silent: the record says why" bash -c "jq -se 'map(select(.event == \"host\")) | .[0].found == false and .[0].problem == \"missing\"' '$sandbox/record.jsonl' >/dev/null"
  check "silent: nothing written" [ ! -e "$host/gadget" ]
  ;;
host_not_running)
  register_host
  start_setup
  press "$installer_caption" Return
  finish "$installer_caption" "$host/engadget.xml" "$host/gadget/TovikMiniClock/movie.swf"
  finish_setup
  check "exit 0" [ "$status" = 0 ]
  check "files extracted" cmp -s "$host/gadget/TovikMiniClock/gadget.xml" "$sample_dir/TovikMiniClock/gadget.xml"
  check "movie extracted" cmp -s "$host/gadget/TovikMiniClock/movie.swf" "$sample_dir/TovikMiniClock/movie.swf"
  check "list byte for byte" cmp "$host/engadget.xml" "$expected_list"
  check "host not started" [ ! -e "$host/starts.log" ]
  ;;
existing_folder)
  register_host
  mkdir -p "$host/gadget/TovikMiniClock"
  echo old >"$host/gadget/TovikMiniClock/gadget.xml"
  echo mine >"$host/gadget/TovikMiniClock/mine.txt"
  # No: the failure box, then exit 1 with nothing changed.
  start_setup
  press "$installer_caption" Return
  press "${title}のインストール" n
  closed "$pressed"
  press "${title}のインストール" Return
  finish_setup
  check "No: exit 1" [ "$status" = 1 ]
  check "No: files untouched" [ "$(cat "$host/gadget/TovikMiniClock/gadget.xml")" = old ]
  check "No: no list written" [ ! -e "$host/engadget.xml" ]
  # Yes: replaced, other files kept.
  start_setup
  press "$installer_caption" Return
  press "${title}のインストール" y
  finish "$installer_caption" "$host/engadget.xml"
  finish_setup
  check "Yes: exit 0" [ "$status" = 0 ]
  check "Yes: file replaced" cmp -s "$host/gadget/TovikMiniClock/gadget.xml" "$sample_dir/TovikMiniClock/gadget.xml"
  check "Yes: other files kept" [ "$(cat "$host/gadget/TovikMiniClock/mine.txt")" = mine ]
  check "Yes: list byte for byte" cmp "$host/engadget.xml" "$expected_list"
  ;;
screen_saver)
  register_host
  ss_setup="$sandbox/ss-setup.exe"
  (cd "$sample_dir" && "$mkinstaller" TovikMiniClock --descriptor descriptor.xml --kind ss \
    --stub "$setup" -o "$ss_setup") >/dev/null
  check "installer made" [ -f "$ss_setup" ]
  # The host makes its ss folder; the installer asks no question for a
  # screen saver's existing folder.
  mkdir -p "$host/ss/TovikMiniClock"
  echo '<EnableGadgets></EnableGadgets>' >"$host/engadget.xml"
  cp "$host/engadget.xml" "$sandbox/list-before"
  start_setup "$ss_setup"
  check "screen-saver caption" [ -n "$(window "$ss_caption")" ]
  press "$ss_caption" Return
  finish "$ss_caption" "$host/ss/TovikMiniClock/movie.swf"
  finish_setup
  check "exit 0" [ "$status" = 0 ]
  check "extracted below ss" cmp -s "$host/ss/TovikMiniClock/gadget.xml" "$sample_dir/TovikMiniClock/gadget.xml"
  check "list untouched" cmp -s "$host/engadget.xml" "$sandbox/list-before"
  ;;
second_instance)
  register_host
  start_setup
  first_pid=$setup_pid
  check "first shows its dialog" [ -n "$(window "$installer_caption")" ]
  wine "$setup" >/dev/null 2>&1
  second=$?
  check "second ends with 2" [ "$second" -eq 2 ]
  check "one dialog only" [ "$(xdotool search --onlyvisible --name "^$installer_caption\$" | wc -l)" -eq 1 ]
  press "$installer_caption" Escape
  finish_setup
  check "first ends with 2 when cancelled" [ "$status" = 2 ]
  wait "$first_pid" 2>/dev/null
  ;;
running_host_yes)
  register_host
  start_host 1
  start_setup
  press "$gadget_box" y
  press "$installer_caption" Return
  finish "$installer_caption" "$host/engadget.xml"
  # "TOVIKを起動します。"
  press "$gadget_box" Return
  finish_setup
  check "exit 0" [ "$status" = 0 ]
  check "host closed" [ "$(lines "$host/closes.log" closed)" -eq 1 ]
  check "list byte for byte" cmp "$host/engadget.xml" "$expected_list"
  started_twice() { [ "$(lines "$host/starts.log" started)" -ge 2 ]; }
  wait_until started_twice
  check "host started again" [ "$(lines "$host/starts.log" started)" -eq 2 ]
  # The host program's path alone as its command line (Wine quotes the
  # program name it was given as the command line), in the installer's own
  # current folder (the sandbox).
  restart=$(grep started "$host/starts.log" | sed -n 2p | tr -d '\r')
  command_line=$(printf '%s' "$restart" | cut -f2 | tr -d '"')
  check "restarted as $host_windows\\tovik.exe" [ "$command_line" = "$host_windows\\tovik.exe" ]
  check "restarted in the installer's folder" \
    [ "$(printf '%s' "$restart" | cut -f3)" = "C:\\$sandbox_name" ]
  ;;
running_host_no)
  register_host
  start_host 1
  start_setup
  press "$gadget_box" n
  finish_setup
  check "exit 2" [ "$status" = 2 ]
  check "nothing closed" [ ! -e "$host/closes.log" ]
  check "nothing installed" [ ! -e "$host/gadget" ]
  ;;
running_host_ignores_close)
  register_host
  touch "$host/ignore-close"
  start_host 1
  start_setup
  press "$gadget_box" y
  finish_setup
  check "exit 2" [ "$status" = 2 ]
  check "eleven close requests" [ "$(lines "$host/closes.log" ignored)" -eq 11 ]
  check "no installer dialog" [ -z "$(xdotool search --onlyvisible --name "^$installer_caption\$")" ]
  rm -f "$host/ignore-close"
  ;;
signed)
  # A certificate authority and a code-signing certificate of the test's own;
  # the sample stamped and signed by the Linux tree's tovik-mkinstaller, the
  # signature verified, and the signed installer installs.
  for tool in openssl osslsigncode; do
    command -v $tool >/dev/null || { echo "no $tool" >&2; exit 77; }
  done
  register_host
  certs=$sandbox/certs
  mkdir -p "$certs"
  printf 'e2e-Pa55' >"$certs/password"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
    >"$certs/signer.ext"
  (cd "$certs" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
      -subj "/CN=TOVIK e2e Authority" -addext basicConstraints=critical,CA:TRUE \
      -addext keyUsage=critical,keyCertSign &&
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=TOVIK e2e Signer" &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem \
      -days 2 -extfile signer.ext &&
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
      -passout file:password) >"$certs/openssl.log" 2>&1
  check "certificates made" [ -s "$certs/signer.p12" ]
  signed_setup="$sandbox/signed-setup.exe"
  (cd "$sample_dir" && "$mkinstaller" TovikMiniClock --descriptor descriptor.xml --kind gadget \
    --list-name dummy --addon-version 1.0 --author "TOVIK e2e" --stub "$setup" \
    --sign --sign-cert "$certs/signer.p12" --sign-password-file "$certs/password" \
    -o "$signed_setup") >"$sandbox/mkinstaller.log" 2>&1 || cat "$sandbox/mkinstaller.log" >&2
  check "signed installer made" [ -s "$signed_setup" ]
  osslsigncode verify -CAfile "$certs/ca.pem" -in "$signed_setup" >"$sandbox/verify.log" 2>&1 ||
    cat "$sandbox/verify.log" >&2
  check "signature verifies" grep -q "^Signature verification: ok" "$sandbox/verify.log"
  start_setup "$signed_setup"
  press "$installer_caption" Return
  finish "$installer_caption" "$host/engadget.xml" "$host/gadget/TovikMiniClock/movie.swf"
  finish_setup
  check "exit 0" [ "$status" = 0 ]
  check "installed as the sample" diff -r "$host/gadget/TovikMiniClock" "$sample_dir/TovikMiniClock"
  check "list byte for byte" cmp "$host/engadget.xml" "$expected_list"
  ;;
*)
  # The cases written as functions (case_NAME, below) run at the end.
  deferred=1
  ;;
esac

if [ -z "${deferred:-}" ]; then
  echo "$case_name: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

# --- Folder names outside Shift_JIS, and long paths -------------------------
# The Windows side of these names is UTF-16; Wine keeps them in UTF-8 on the
# Linux side, so the script names them in UTF-8 as they are.
accent_name='José'
emoji_name='時計🕒'

# install_into HOST_DIR HOST_WINDOWS [TMP_WINDOWS]: registers HOST_DIR (the
# Linux path of HOST_WINDOWS) as the host, runs the installer with TMP and
# TEMP at TMP_WINDOWS when given, presses install and finish, and checks that
# the add-on and a byte-exact list landed.
install_into() {
  local dir=$1 windows=$2 temp=${3:-}
  wine reg add 'HKCU\Software\TOVIK' /v path /t REG_SZ /d "$windows" /f >/dev/null 2>&1
  cp "$host_program" "$dir/tovik.exe"
  rm -f "$sandbox/status"
  if [ -n "$temp" ]; then
    # Wine gives a program the temporary folder of the prefix, never the
    # Linux TMP: cmd sets the installer's TMP and TEMP itself.
    local program
    program=$(winepath -w "$setup")
    (cd "$sandbox" && wine cmd /c "set TMP=$temp&& set TEMP=$temp&& $program" >"$sandbox/out.txt" 2>&1
     echo $? >"$sandbox/status") &
  else
    start_setup
  fi
  press "$installer_caption" Return
  finish "$installer_caption" "$dir/engadget.xml" "$dir/gadget/TovikMiniClock/movie.swf"
  finish_setup
  check "exit 0" [ "$status" = 0 ]
  check "files extracted" cmp -s "$dir/gadget/TovikMiniClock/gadget.xml" "$sample_dir/TovikMiniClock/gadget.xml"
  check "movie extracted" cmp -s "$dir/gadget/TovikMiniClock/movie.swf" "$sample_dir/TovikMiniClock/movie.swf"
  check "list byte for byte" cmp "$dir/engadget.xml" "$expected_list"
}

# temp_folder NAME: the temporary folder is named NAME (as a user folder such
# as C:\Users\José holds it); the installer reads its archive where it lies
# in its own file, so nothing is written there.
temp_folder() {
  local temp="$sandbox/$1" before
  mkdir -p "$temp"
  before=$(stat -c %y "$temp")
  sleep 0.05
  install_into "$host" "$host_windows" "C:\\$sandbox_name\\$1"
  check "no copy made in the temporary folder" [ "$(stat -c %y "$temp")" = "$before" ]
  check "nothing left in the temporary folder" [ -z "$(ls -A "$temp")" ]
}
case_temp_folder_accent() { temp_folder "$accent_name"; }
case_temp_folder_emoji() { temp_folder "$emoji_name"; }

# host_folder NAME: the host is installed in a folder named NAME.
host_folder() {
  local dir="$sandbox/$1"
  mkdir -p "$dir"
  install_into "$dir" "C:\\$sandbox_name\\$1"
}
case_host_folder_accent() { host_folder "$accent_name"; }
case_host_folder_emoji() { host_folder "$emoji_name"; }

# A host folder whose path is longer than 260 characters, deeper than the
# system's old limit for a folder (248) even before the add-on's own.
case_host_folder_long() {
  local relative='' windows="C:\\$sandbox_name"
  for level in 1 2 3 4 5; do
    relative="$relative/$(printf 'level%s-%055d' "$level" 0)"
    windows="$windows\\$(printf 'level%s-%055d' "$level" 0)"
  done
  check "host folder longer than 260" [ "${#windows}" -gt 260 ]
  mkdir -p "$sandbox$relative"
  install_into "$sandbox$relative" "$windows"
}

# --- Cases written as functions ------------------------------------------------

# snapshot FOLDER: every file below FOLDER with its checksum, one a line.
snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r md5sum); }

# A copy of the installer with one byte of its archive resource changed, as a
# damaged download would have it, installs nothing: status 2, the silent
# run's line, and the host folder (the list included) as it was, byte for
# byte. Run with the dialogs, it says in a box that it is damaged
# (damaged_installer_shows_nothing) and ends with 2 as well; so does a copy
# with a byte of its program's own code changed, which the check used to
# leave out.
case_damaged_installer() {
  register_host
  mkdir -p "$host/gadget/Other"
  echo other >"$host/gadget/Other/gadget.xml"
  printf '%s' '<?xml version="1.0" encoding='"'"'Shift_JIS'"'"' ?><EnableGadgets><EnableGadget isOpen="0" basename="gadget">Other</EnableGadget></EnableGadgets>' >"$host/engadget.xml"
  local before=$sandbox/before.txt damaged=$sandbox/damaged-setup.exe
  snapshot "$host" >"$before"
  # The archive's place in the program: its bytes as our PE reader finds
  # them, looked for in the file.
  local pe_dump
  pe_dump=$(dirname "$mkinstaller")/../tests/support/tovik-pe-dump
  [ -x "$pe_dump" ] || { echo "no $pe_dump" >&2; exit 77; }
  mkdir -p "$sandbox/resources"
  local listing archive
  listing=$("$pe_dump" --extract "$sandbox/resources" "$setup")
  archive=$(printf '%s\n' "$listing" | awk '$1 == "\"BIN\"" && $2 == 151 && $3 == 1041 { print $4 }')
  check "archive resource found" [ -n "$archive" ]
  python3 - "$setup" "$sandbox/resources/$archive" "$damaged" <<'EOP'
import sys
program = open(sys.argv[1], "rb").read()
archive = open(sys.argv[2], "rb").read()
at = program.find(archive)
assert at > 0 and program.find(archive, at + 1) < 0, "the archive is not once in the program"
middle = at + len(archive) // 2
open(sys.argv[3], "wb").write(program[:middle] + bytes([program[middle] ^ 0x01]) + program[middle + 1:])
EOP
  check "damaged copy made" [ -s "$damaged" ]

  (cd "$sandbox" && wine "$damaged" --silent >"$sandbox/out.txt" 2>"$sandbox/err.txt")
  status=$?
  check "silent: exit 2" [ "$status" = 2 ]
  check "silent: its one line" contains "$sandbox/err.txt" \
    "tovik-setup: the installer's resources are missing or damaged: nothing installed"
  check "silent: host folder and list as they were" cmp -s <(snapshot "$host") "$before"

  start_setup "$damaged"
  check "dialogs: the damaged box" [ -n "$(window "$gadget_box")" ]
  press "$gadget_box" Return
  finish_setup
  check "dialogs: exit 2" [ "$status" = 2 ]
  check "dialogs: no installer dialog" [ -z "$(xdotool search --onlyvisible --name "^$installer_caption\$")" ]
  check "dialogs: host folder and list as they were" cmp -s <(snapshot "$host") "$before"

  # A byte of the DOS stub's text, which no resource holds.
  python3 - "$setup" "$damaged" <<'EOP'
import sys
program = open(sys.argv[1], "rb").read()
at = program.find(b"This program cannot") + 5
open(sys.argv[2], "wb").write(program[:at] + bytes([program[at] ^ 0x01]) + program[at + 1:])
EOP
  start_setup "$damaged"
  check "program damaged: the damaged box" [ -n "$(window "$gadget_box")" ]
  press "$gadget_box" Return
  finish_setup
  check "program damaged: exit 2" [ "$status" = 2 ]
  check "program damaged: host folder and list as they were" cmp -s <(snapshot "$host") "$before"
  # The undamaged program installs, so the copy failed for its one byte.
  (cd "$sandbox" && wine "$setup" --silent >/dev/null 2>&1)
  check "undamaged: installs" [ -f "$host/gadget/TovikMiniClock/movie.swf" ]
}

# A read-only file of the add-on, overwritten, left its journal and a hidden
# read-only backup, and every later installation into the host failed: each
# installation now ends with nothing of its own left, the new file read-only
# as the old one was. A read-only list fails before anything is kept, with
# the read-only cause, and leaves the host folder as it was.
case_read_only_file() {
  register_host
  local clock="$host_windows\\gadget\\TovikMiniClock"
  (cd "$sandbox" && wine "$setup" --silent >/dev/null 2>&1)
  check "first: exit 0" [ "$?" = 0 ]
  echo old >"$host/gadget/TovikMiniClock/gadget.xml"
  wine cmd /c attrib +r "$clock\\gadget.xml" >/dev/null 2>&1
  for round in second third; do
    # The folder exists: the question is answered Yes.
    start_setup
    press "$installer_caption" Return
    press "${title}のインストール" y
    finish "$installer_caption" "$host/engadget.xml"
    finish_setup
    check "$round: exit 0" [ "$status" = 0 ]
    check "$round: no journal left" [ ! -e "$host/.tovik-install.journal" ]
    check "$round: no backup left" [ -z "$(find "$host" -name '.~tovik-*')" ]
    check "$round: the new file" cmp -s "$host/gadget/TovikMiniClock/gadget.xml" "$sample_dir/TovikMiniClock/gadget.xml"
    # Wine keeps the read-only attribute as a mode without write bits.
    check "$round: still read-only" [ $((0$(stat -c %a "$host/gadget/TovikMiniClock/gadget.xml") & 0222)) = 0 ]
  done
  # Without the add-on's folder no question is asked, so a silent run meets
  # the read-only list.
  wine cmd /c attrib -r "$clock\\gadget.xml" >/dev/null 2>&1
  rm -rf "$host/gadget"
  wine cmd /c attrib +r "$host_windows\\engadget.xml" >/dev/null 2>&1
  local before
  before=$(snapshot "$host")
  (cd "$sandbox" && wine "$setup" --silent >/dev/null 2>"$sandbox/err.txt")
  status=$?
  check "read-only list: exit 1" [ "$status" = 1 ]
  check "read-only list: its cause" contains "$sandbox/err.txt" "書き込みが禁止されています。"
  check "read-only list: host folder as it was" cmp -s <(snapshot "$host") <(printf '%s\n' "$before")
  check "read-only list: no journal left" [ ! -e "$host/.tovik-install.journal" ]
  wine cmd /c attrib -r "$host_windows\\engadget.xml" >/dev/null 2>&1
}

# /S is --silent: no window, the add-on in, the list byte for byte. /SILENT,
# in any case, too, and /LOG=FILE; /UNINSTALL is --uninstall.
case_slash_silent() {
  register_host
  (cd "$sandbox" && wine "$setup" /S >"$sandbox/out.txt" 2>"$sandbox/err.txt")
  status=$?
  check "/S: exit 0" [ "$status" = 0 ]
  check "/S: its one line" contains "$sandbox/err.txt" "tovik-setup: 「${title}ガジェット」のインストールが完了しました。"
  check "/S: files extracted" cmp -s "$host/gadget/TovikMiniClock/movie.swf" "$sample_dir/TovikMiniClock/movie.swf"
  check "/S: list byte for byte" cmp "$host/engadget.xml" "$expected_list"
  rm -rf "$host/gadget" "$host/engadget.xml"
  # /Log=FILE is --log=FILE: the record names the add-on in UTF-8 and the
  # files in Windows paths, and ends with the exit status.
  (cd "$sandbox" && wine "$setup" /silent /Log=record.jsonl >/dev/null 2>"$sandbox/err.txt")
  status=$?
  check "/silent: exit 0" [ "$status" = 0 ]
  check "/silent: list byte for byte" cmp "$host/engadget.xml" "$expected_list"
  local record="$sandbox/record.jsonl"
  check "/Log: every line has its time and event" \
    jq -e -s 'length > 5 and all(.[]; (.t | test("Z$")) and (.event | type) == "string")' "$record"
  check "/Log: the add-on" jq -e -s --arg title "$title" '.[0].event == "start" and .[0].title == $title' "$record"
  check "/Log: a Windows path" jq -e -s 'any(.[]; .event == "list" and (.path | endswith("\\engadget.xml")))' "$record"
  check "/Log: installed, exit 0" \
    jq -e -s '.[-2].result == "installed" and .[-1].event == "exit" and .[-1].status == 0' "$record"
  # /UNINSTALL, in any case, is --uninstall: with --overwrite a usage error
  # that names both, before anything is touched; the help lists it.
  local before
  before=$(snapshot "$host")
  (cd "$sandbox" && wine "$setup" /UnInstall /S --overwrite >/dev/null 2>"$sandbox/err.txt")
  status=$?
  check "/UnInstall --overwrite: exit 2" [ "$status" = 2 ]
  check "/UnInstall --overwrite: the usage error" contains "$sandbox/err.txt" \
    "--uninstall removes the add-on; --overwrite is for an installation"
  check "/UnInstall --overwrite: host folder as it was" cmp -s <(snapshot "$host") <(printf '%s\n' "$before")
  (cd "$sandbox" && wine "$setup" --help >"$sandbox/out.txt" 2>&1)
  check "--help: /UNINSTALL and --downgrade" bash -c \
    'grep -qF "  /UNINSTALL " "$1" && grep -qF "  --downgrade " "$1"' - "$sandbox/out.txt"
}

# /? shows the usage in a message box titled as the installer's boxes, which
# Enter closes; nothing is installed.
case_slash_help() {
  register_host
  rm -f "$sandbox/status"
  (cd "$sandbox" && wine "$setup" '/?' >"$sandbox/out.txt" 2>&1; echo $? >"$sandbox/status") &
  setup_pid=$!
  local box
  box=$(window "${title}のインストール")
  check "usage box shown" [ -n "$box" ]
  press "${title}のインストール" Return
  finish_setup
  check "exit 0" [ "$status" = 0 ]
  check "nothing installed" [ ! -e "$host/gadget" ]
  check "usage not printed" bash -c '! grep -q "usage:" "$1"' - "$sandbox/out.txt"
  # --help with no console to print to shows the same box: started by
  # cmd's start, as from the desktop, the program gets no standard handles.
  # (Under Wine a closed descriptor is no test: Wine gives the program a
  # handle all the same.)
  rm -f "$sandbox/status"
  (cd "$sandbox" && wine cmd /c start "" /wait "Z:$setup" --help >/dev/null 2>&1
    echo $? >"$sandbox/status") &
  check "--help without a console: box shown" [ -n "$(window "${title}のインストール")" ]
  press "${title}のインストール" Return
  finish_setup
  check "--help without a console: exit 0" [ "$status" = 0 ]
}

# --- A window that answers while it installs 10,000 files -------------------
# Mid-way the dialog answers a message at once and shows the files and bytes
# written; Esc asks whether to stop, and Yes leaves the host folder as it was.
case_stop_many_files() {
  register_host
  python3 - "$sandbox/src" <<'EOF2'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, "Many", "d%02d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "f%03d.txt" % f), "wb") as out:
            out.write(b"x" * (1024 + 30 * f))
EOF2
  local many_setup="$sandbox/many-setup.exe" answer=$build/tests/support/tovik-answer-box.exe
  "$mkinstaller" "$sandbox/src/Many" --title "$title" --stub "$setup" -o "$many_setup" >/dev/null
  check "installer made" [ -f "$many_setup" ]
  rm -f "$sandbox/status"
  (cd "$sandbox" && wine "$many_setup" "/LOG=C:\\$sandbox_name\\record.jsonl" \
    >"$sandbox/out.txt" 2>&1; echo $? >"$sandbox/status") &
  press "$installer_caption" Return
  # The main text (1005) while the files are written: "n / 10000 ファイル".
  local text="" done_files=0
  for _ in $(seq 200); do
    text=$(wine "$answer" "$installer_caption" read 1005 2>&1)
    done_files=$(printf '%s' "$text" | sed -n 's|^\([0-9]*\) / 10000 ファイル.*|\1|p' | tr -d '\r')
    [ -n "$done_files" ] && [ "$done_files" -gt 0 ] && break
    sleep 0.05
  done
  check "progress readable mid-way ($done_files of 10000)" \
    bash -c '[ -n "$1" ] && [ "$1" -gt 0 ] && [ "$1" -lt 10000 ]' - "$done_files"
  check "progress names the kilobytes" contains <(printf '%s' "$text") " KB"
  press "$installer_caption" Escape
  local question
  question=$(wine "$answer" "${title}のインストール" yes 2>&1)
  check "Esc asks whether to stop" contains <(printf '%s' "$question") "インストールを中止しますか"
  finish_setup
  check "stopped: exit 2" [ "$status" = 2 ]
  check "stopped: no folder, no list, no journal" \
    bash -c '[ ! -e "$1/gadget/Many" ] && [ ! -e "$1/engadget.xml" ] && [ ! -e "$1/.tovik-install.journal" ]' - "$host"
  check "stopped: the record says so" bash -c "jq -se 'map(select(.event == \"outcome\")) | .[0].reason == \"stopped\"' '$sandbox/record.jsonl' >/dev/null"
}

if declare -F "case_$case_name" >/dev/null; then
  "case_$case_name"
else
  echo "unknown case $case_name" >&2
  exit 2
fi
echo "$case_name: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
