#!/usr/bin/env bash
# End-to-end runs of tovik-setup through its console front end, each in a
# sandbox of its own (config and temp folders, host folder). The installer's
# and the host's mutexes are the user's own, wherever the environment points:
# ctest runs these cases one at a time (RESOURCE_LOCK).
#
# usage: installer_e2e.sh CASE SETUP MKINSTALLER HOST SAMPLE_DIR
#   SETUP        the default installer (tovik-setup)
#   MKINSTALLER  tovik-mkinstaller, for installers of other kinds
#   HOST         the stand-in host program, copied into the host folder
#   SAMPLE_DIR   resources/sample
# Cases marked "display" need Xvfb; they start one with -noreset.
set -uo pipefail

case_name=$1 setup=$2 mkinstaller=$3 host_program=$4 sample_dir=$5
. "$(dirname "$0")/lib.sh"

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tovik-e2e-XXXXXX")
host="$sandbox/host"
mkdir -p "$sandbox/config" "$sandbox/tmp" "$host"
xvfb_pid=""

# Ends every stand-in host that started in the host folder (through its quit
# file) and waits until each has gone, so that the next case finds the host's
# mutex free.
stop_hosts() {
  [ -f "$host/starts.log" ] || return 0
  touch "$host/quit"
  local pid
  for pid in $(awk '$2 == "started" { print $1 }' "$host/starts.log"); do
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || continue 2
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
  done
  rm -f "$host/quit"
}
cleanup() {
  stop_hosts
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$sandbox"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp"
unset DISPLAY
# The console front end even where a display is open (the host windows still
# use it): GTK finds no backend of this name.
export GDK_BACKEND=none

register_host() {
  mkdir -p "$XDG_CONFIG_HOME/TOVIK"
  printf '%s' "$host" > "$XDG_CONFIG_HOME/TOVIK/path"
  cp "$host_program" "$host/tovik"
}

# run_setup INPUT [INSTALLER]: runs the installer with INPUT on its standard
# input; output in $out, exit status in $status.
out="$sandbox/out.txt"
run_setup() {
  local installer=${2:-$setup}
  printf "$1" | timeout 60 "$installer" >"$out" 2>&1
  status=$?
}

start_host() {
  "$host/tovik" >/dev/null 2>&1 &
  for _ in $(seq 100); do
    [ "$(lines "$host/starts.log" started)" -ge "${1:-1}" ] && return
    sleep 0.1
  done
  echo "the host did not start" >&2
}

# The installer's and the host's lock files wherever the user's lock folder
# may be (the runtime folder, or below the home folder of the password
# database), each with its change time, which taking the lock changes.
lock_state() {
  local uid folder name
  uid=$(id -u)
  for folder in "/run/user/$uid" "$(getent passwd "$uid" | cut -d: -f6)/.cache/TOVIK"; do
    for name in TovikGadgetLOCKMutex OstraDesktopSystem; do
      [ -e "$folder/$name.lock" ] && stat -c '%n %z' "$folder/$name.lock"
    done
  done
  true
}

list_entry='<EnableGadget isOpen="1" basename="gadget">dummy</EnableGadget>'
missing_text='TOVIKがインストールされていません。'

case $case_name in
no_host)
  locks_before=$(lock_state)
  run_setup '\n'
  check "exit 2" [ "$status" -eq 2 ]
  check "host-missing message" contains "$out" "$missing_text"
  check "download page shown" contains "$out" "https://tovik.example/download/"
  check "no mutex taken" [ "$(lock_state)" = "$locks_before" ]
  ;;
damaged_bundle)
  # A bundle whose structure is damaged (here its trailer), a damaged byte of
  # its contents (the last resource's data) or of the program's own texts,
  # which the check used to leave out: run with its dialogs, the installer
  # says that it is damaged before anything else and ends with 2
  # (damaged_installer_shows_nothing); nothing is installed.
  damaged="$sandbox/damaged-setup"
  size=$(stat -c %s "$setup")
  texts=$(grep -obaF 'installs the add-on that it carries' "$setup" | head -1 | cut -d: -f1)
  check "the program's texts found" [ -n "$texts" ]
  for registered in no yes; do
    [ $registered = yes ] && register_host
    for at in $((size - 8)) $((size - 40)) $((texts + 3)); do
      cp "$setup" "$damaged"
      printf 'X' | dd of="$damaged" bs=1 seek="$at" conv=notrunc 2>/dev/null
      run_setup '\n\n' "$damaged"
      check "exit 2 ($registered, $at)" [ "$status" -eq 2 ]
      check "damaged box ($registered, $at)" contains "$out" "インストーラが壊れています。"
      check "nothing installed ($registered, $at)" [ ! -e "$host/gadget/TovikMiniClock" ]
    done
  done
  # A silent run checks beside the installation, which it undoes: its line.
  cp "$setup" "$damaged"
  printf 'X' | dd of="$damaged" bs=1 seek=$((size - 40)) conv=notrunc 2>/dev/null
  timeout 60 "$damaged" --silent >"$out" 2>&1
  status=$?
  check "silent: exit 1" [ "$status" -eq 1 ]
  check "silent: nothing installed" [ ! -e "$host/gadget/TovikMiniClock" ]
  check "silent: no list" [ ! -e "$host/engadget.xml" ]
  ;;
host_not_running)
  register_host
  run_setup '\n\n'
  check "exit 0" [ "$status" -eq 0 ]
  check "completion text" contains "$out" "のインストールが完了しました。"
  check "files extracted" [ -f "$host/gadget/TovikMiniClock/gadget.xml" ]
  check "list entry" contains "$host/engadget.xml" "$list_entry"
  check "host not started" [ ! -e "$host/starts.log" ]
  check "temporary file deleted" [ -z "$(ls -A "$TMPDIR")" ]
  ;;
existing_folder)
  register_host
  mkdir -p "$host/gadget/TovikMiniClock"
  echo old >"$host/gadget/TovikMiniClock/gadget.xml"
  echo mine >"$host/gadget/TovikMiniClock/mine.txt"
  run_setup '\nn\n'
  check "No: exit 1" [ "$status" -eq 1 ]
  check "No: question asked" contains "$out" "フォルダが既に存在しています。"
  check "No: failure reported" contains "$out" "はインストールできませんでした。"
  check "No: files untouched" [ "$(cat "$host/gadget/TovikMiniClock/gadget.xml")" = old ]
  check "No: no list written" [ ! -e "$host/engadget.xml" ]
  run_setup '\ny\n\n'
  check "Yes: exit 0" [ "$status" -eq 0 ]
  check "Yes: file replaced" [ "$(cat "$host/gadget/TovikMiniClock/gadget.xml")" != old ]
  check "Yes: other files kept" [ "$(cat "$host/gadget/TovikMiniClock/mine.txt")" = mine ]
  check "Yes: list entry" contains "$host/engadget.xml" "$list_entry"
  ;;
screen_saver)
  register_host
  ss_setup="$sandbox/ss-setup"
  (cd "$sample_dir" && "$mkinstaller" TovikMiniClock --descriptor descriptor.xml --kind ss \
    --stub "$(dirname "$setup")/tovik-setup-stub" -o "$ss_setup") >/dev/null
  check "installer made" [ -x "$ss_setup" ]
  mkdir -p "$host/ss/TovikMiniClock"
  echo '<EnableGadgets></EnableGadgets>' >"$host/engadget.xml"
  cp "$host/engadget.xml" "$sandbox/list-before"
  run_setup '\n\n' "$ss_setup"
  check "exit 0" [ "$status" -eq 0 ]
  check "screen-saver wording" contains "$out" "スクリーンセーバーインストーラ"
  check "no question" bash -c "! grep -qF 'フォルダが既に存在しています。' '$out'"
  check "extracted below ss" [ -f "$host/ss/TovikMiniClock/gadget.xml" ]
  check "list untouched" cmp -s "$host/engadget.xml" "$sandbox/list-before"
  ;;
second_instance)
  register_host
  fifo="$sandbox/answers"
  mkfifo "$fifo"
  "$setup" <"$fifo" >"$sandbox/first.txt" 2>&1 &
  first=$!
  exec 3>"$fifo"
  for _ in $(seq 100); do
    contains "$sandbox/first.txt" "[Enter]" && break
    sleep 0.1
  done
  run_setup '\n\n'
  check "second ends with 2" [ "$status" -eq 2 ]
  check "second shows nothing" [ ! -s "$out" ]
  printf 'q\n' >&3
  exec 3>&-
  wait "$first"
  check "first ends when cancelled" [ $? -eq 2 ]
  ;;
two_at_once)
  # Two installers started together on one host folder, whatever their
  # environments say, many times over: each time exactly one installs, and
  # the other ends at once, before any answer.
  register_host
  rounds=50 bad=0
  for round in $(seq $rounds); do
    rm -rf "$host/gadget" "$host/engadget.xml"
    rm -f "$sandbox/in1" "$sandbox/in2"
    mkfifo "$sandbox/in1" "$sandbox/in2"
    TMPDIR="$sandbox/tmp" "$setup" <"$sandbox/in1" >"$sandbox/out1.txt" 2>&1 &
    pids=($!)
    (unset XDG_RUNTIME_DIR; TMPDIR=/tmp HOME="$sandbox" exec "$setup") \
      <"$sandbox/in2" >"$sandbox/out2.txt" 2>&1 &
    pids+=($!)
    exec 4>"$sandbox/in1" 5>"$sandbox/in2"
    # Until one has ended and the other asks, or both ask.
    ended="" asking=()
    for _ in $(seq 400); do
      asking=()
      for i in 0 1; do
        kill -0 "${pids[$i]}" 2>/dev/null || ended=${ended:-$i}
        contains "$sandbox/out$((i + 1)).txt" "[Enter]" && asking+=($i)
      done
      [ ${#asking[@]} -eq 2 ] || { [ -n "$ended" ] && [ ${#asking[@]} -eq 1 ]; } && break
      sleep 0.025
    done
    # The one that asks installs; end of input cancels any other.
    [ ${#asking[@]} -eq 1 ] && printf '\n\n' >&$((4 + asking[0]))
    exec 4>&- 5>&-
    statuses=()
    for i in 0 1; do
      wait "${pids[$i]}"
      statuses+=($?)
    done
    if [ ${#asking[@]} -ne 1 ] || [ "$ended" != $((1 - asking[0])) ] ||
      [ "${statuses[$ended]}" -ne 2 ] || [ -s "$sandbox/out$((ended + 1)).txt" ] ||
      [ "${statuses[${asking[0]}]}" -ne 0 ] ||
      [ "$(grep -o '<EnableGadget ' "$host/engadget.xml" | wc -l)" -ne 1 ]; then
      bad=$((bad + 1))
      echo "round $round: ended ${ended:-none}, asking ${asking[*]:-none}, exit ${statuses[*]}" >&2
      [ $bad -lt 3 ] || break
    fi
  done
  check "$rounds rounds: one installs, the other ends at once" [ "$bad" -eq 0 ]
  check "installed" contains "$host/engadget.xml" "$list_entry"
  ;;
running_host_yes)  # display
  start_display
  register_host
  start_host 1
  run_setup 'y\n\n\n\n'
  check "exit 0" [ "$status" -eq 0 ]
  check "asked" contains "$out" "TOVIKは起動中です。"
  check "host closed" [ "$(lines "$host/closes.log" closed)" -eq 1 ]
  check "start announced" contains "$out" "TOVIKを起動します。"
  check "installed" contains "$host/engadget.xml" "$list_entry"
  for _ in $(seq 100); do
    [ "$(lines "$host/starts.log" started)" -ge 2 ] && break
    sleep 0.1
  done
  check "host started again" [ "$(lines "$host/starts.log" started)" -eq 2 ]
  ;;
running_host_no)  # display
  start_display
  register_host
  start_host 1
  run_setup 'n\n'
  check "exit 2" [ "$status" -eq 2 ]
  check "nothing closed" [ ! -e "$host/closes.log" ]
  check "nothing installed" [ ! -e "$host/gadget" ]
  ;;
running_host_ignores_close)  # display
  start_display
  register_host
  touch "$host/ignore-close"
  start_host 1
  run_setup 'y\n'
  check "exit 2" [ "$status" -eq 2 ]
  check "eleven close requests" [ "$(lines "$host/closes.log" ignored)" -eq 11 ]
  check "no installer dialog" bash -c "! grep -qF '[Enter]' '$out'"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

echo "$case_name: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
