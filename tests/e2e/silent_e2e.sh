#!/usr/bin/env bash
# End-to-end runs of tovik-setup's command line: --help, --version, a bad
# argument, and --silent (with and without --overwrite, without a host, with
# damaged resources, under a running host, with a host folder that is none,
# with a record that is no regular file), each in a sandbox of its own (config, temp and host
# folders). ctest runs these cases one at a time with the other installer runs
# (RESOURCE_LOCK): the installer's and the host's mutexes are the user's own.
#
# usage: silent_e2e.sh CASE SETUP HOST VERSION
#   SETUP    the default installer (tovik-setup)
#   HOST     the stand-in host program, copied into the host folder
#   VERSION  the project's version, as --version must tell it
# The running-host case starts an Xvfb of its own, and leaves the display
# open to GTK: a window would wait for a click, and the run for its timeout.
set -uo pipefail

case_name=$1 setup=$2 host_program=$3 version=$4
. "$(dirname "$0")/lib.sh"
one_line() { [ "$(wc -l <"$1")" -eq 1 ]; }

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tovik-silent-XXXXXX")
host="$sandbox/host"
mkdir -p "$sandbox/config/TOVIK" "$sandbox/tmp" "$sandbox/bin" "$host"
xvfb_pid=""

# Ends the stand-in hosts started in the host folder (through their quit
# file), so that the next case finds the host's mutex free.
cleanup() {
  if [ -f "$host/starts.log" ]; then
    touch "$host/quit"
    for pid in $(awk '$2 == "started" { print $1 }' "$host/starts.log"); do
      for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      kill -KILL "$pid" 2>/dev/null
    done
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$sandbox"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp"
# A browser that only notes that it was asked.
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$sandbox" >"$sandbox/bin/xdg-open"
chmod +x "$sandbox/bin/xdg-open"
export PATH="$sandbox/bin:$PATH"
# Without a display the dialogs are asked in the terminal; an argument that
# were ignored would then install from the answers on standard input.
unset DISPLAY
export GDK_BACKEND=none

register_host() {
  printf '%s' "$host" >"$XDG_CONFIG_HOME/TOVIK/path"
  cp "$host_program" "$host/tovik"
}

# run_setup INPUT ARGUMENTS...: standard output in $out, standard error in
# $err, exit status in $status.
out="$sandbox/out.txt" err="$sandbox/err.txt"
run_setup() {
  local input=$1
  shift
  printf "$input" | timeout 60 "$setup" "$@" >"$out" 2>"$err"
  status=$?
}

nothing_installed() {
  [ ! -e "$host/gadget" ] && [ ! -e "$host/engadget.xml" ] && [ ! -e "$host/starts.log" ] &&
    [ -z "$(ls -A "$TMPDIR")" ]
}

list_entry='<EnableGadget isOpen="1" basename="gadget">dummy</EnableGadget>'
completed='「ミニ時計ガジェット」のインストールが完了しました。'

case $case_name in
help)
  register_host
  run_setup '\n\n' --help
  check "exit 0" [ "$status" -eq 0 ]
  check "usage" contains "$out" "usage: tovik-setup [--silent [--overwrite [--downgrade]]] [--log FILE] | [--silent] --uninstall [--log FILE] | --help | --version"
  check "the options" bash -c "for option in --overwrite --downgrade --uninstall --version '--log FILE'; do grep -qF -- \"\$option\" '$out' || exit 1; done"
  check "the add-on" contains "$out" "add-on: ミニ時計 1.0 (gadget)"
  check "nothing on stderr" [ ! -s "$err" ]
  check "nothing installed" nothing_installed
  ;;
version)
  register_host
  run_setup '\n\n' --version
  check "exit 0" [ "$status" -eq 0 ]
  check "version first" [ "$(head -n1 "$out")" = "tovik-setup $version" ]
  check "the add-on" contains "$out" "add-on: ミニ時計 1.0 (gadget)"
  check "two lines" [ "$(wc -l <"$out")" -eq 2 ]
  check "nothing on stderr" [ ! -s "$err" ]
  check "nothing installed" nothing_installed
  # The bare program carries no add-on, and says so.
  "$(dirname "$setup")/tovik-setup-stub" --version >"$out" 2>"$err"
  check "bare: exit 0" [ $? -eq 0 ]
  check "bare: no add-on" contains "$out" "add-on: none"
  # The version shows as its numbers; an add-on without one shows none.
  tools=$(dirname "$setup") sample="$(dirname "$0")/../../resources/sample/TovikMiniClock"
  for version in 01.10 ""; do
    "$tools/tovik-mkinstaller" "$sample" --title 時計 ${version:+--addon-version "$version"} \
      --stub "$tools/tovik-setup-stub" -o "$sandbox/made" 2>"$err"
    check "made ${version:-without a version}" [ $? -eq 0 ]
    "$sandbox/made" --version >"$out" 2>"$err"
    check "made: its version ${version:-none}" contains "$out" "add-on: 時計 ${version:+1.10 }(gadget)"
  done
  ;;
bad_argument)
  register_host
  for arguments in "--bogus" "--silent=x" "--silent extra" "--overwrite" "-s" "-- --silent" "--silent --log" "--log=" \
    "--downgrade" "--silent --downgrade" "--uninstall --overwrite" "--silent --uninstall --downgrade"; do
    # shellcheck disable=SC2086
    run_setup '\n\n' $arguments
    check "$arguments: exit 2" [ "$status" -eq 2 ]
    check "$arguments: one line with the usage" bash -c "[ \$(wc -l <'$err') -eq 1 ] && grep -qF 'usage: tovik-setup' '$err'"
    check "$arguments: nothing on stdout" [ ! -s "$out" ]
    check "$arguments: nothing installed" nothing_installed
  done
  ;;
silent_install)
  register_host
  # Answers that would cancel the dialogs: --silent reads none of them.
  run_setup 'q\nq\n' --silent
  check "exit 0" [ "$status" -eq 0 ]
  check "files extracted" [ -f "$host/gadget/TovikMiniClock/gadget.xml" ]
  check "list entry" contains "$host/engadget.xml" "$list_entry"
  check "one line: completed" bash -c "[ \"\$(cat '$err')\" = 'tovik-setup: $completed' ]"
  check "nothing on stdout" [ ! -s "$out" ]
  check "host not started" [ ! -e "$host/starts.log" ]
  check "temporary file deleted" [ -z "$(ls -A "$TMPDIR")" ]
  ;;
silent_damaged_resources)
  # The bare program carries no add-on: start-up stops before anything, and
  # the line says so in the words of what was asked for.
  register_host
  bare="$(dirname "$setup")/tovik-setup-stub"
  for arguments in "--silent:nothing installed" "--silent --uninstall:nothing removed"; do
    # shellcheck disable=SC2086
    timeout 60 "$bare" ${arguments%%:*} </dev/null >"$out" 2>"$err"
    status=$?
    check "${arguments%%:*}: exit 2" [ "$status" -eq 2 ]
    check "${arguments%%:*}: its line" bash -c "[ \"\$(cat '$err')\" = \"tovik-setup: the installer's resources are missing or damaged: ${arguments#*:}\" ]"
    check "${arguments%%:*}: nothing installed" nothing_installed
  done
  ;;
silent_no_host)
  run_setup '\n' --silent
  check "exit 2" [ "$status" -eq 2 ]
  check "one line" one_line "$err"
  check "host-missing message" contains "$err" "TOVIKがインストールされていません。"
  check "download page" contains "$err" "https://tovik.example/download/"
  check "nothing on stdout" [ ! -s "$out" ]
  check "page not opened" [ ! -e "$sandbox/opened" ]
  ;;
silent_existing_folder)
  register_host
  mkdir -p "$host/gadget/TovikMiniClock"
  echo old >"$host/gadget/TovikMiniClock/gadget.xml"
  echo mine >"$host/gadget/TovikMiniClock/mine.txt"
  # As when the user answers No to the question: the installation fails.
  run_setup 'y\ny\n' --silent
  check "kept: exit 1" [ "$status" -eq 1 ]
  check "kept: one line" one_line "$err"
  check "kept: the question" contains "$err" "TovikMiniClockフォルダが既に存在しています。 上書きしてもよろしいですか？ [No]"
  check "kept: the failure" contains "$err" "ミニ時計はインストールできませんでした。"
  check "kept: files untouched" [ "$(cat "$host/gadget/TovikMiniClock/gadget.xml")" = old ]
  check "kept: no list written" [ ! -e "$host/engadget.xml" ]
  run_setup 'n\nn\n' --overwrite --silent
  check "overwritten: exit 0" [ "$status" -eq 0 ]
  check "overwritten: completed" contains "$err" "$completed"
  check "overwritten: file replaced" [ "$(cat "$host/gadget/TovikMiniClock/gadget.xml")" != old ]
  check "overwritten: other files kept" [ "$(cat "$host/gadget/TovikMiniClock/mine.txt")" = mine ]
  check "overwritten: list entry" contains "$host/engadget.xml" "$list_entry"
  ;;
silent_running_host)
  start_display
  unset GDK_BACKEND
  register_host
  "$host/tovik" >/dev/null 2>&1 &
  for _ in $(seq 100); do
    [ "$(lines "$host/starts.log" started)" -ge 1 ] && break
    sleep 0.1
  done
  check "host up" [ "$(lines "$host/starts.log" started)" -eq 1 ]
  run_setup 'n\nq\n' --silent
  check "exit 0" [ "$status" -eq 0 ]
  check "host closed" [ "$(lines "$host/closes.log" closed)" -eq 1 ]
  check "installed" contains "$host/engadget.xml" "$list_entry"
  check "one line: completed, host started" \
    bash -c "[ \"\$(cat '$err')\" = 'tovik-setup: $completed TOVIKを起動します。' ]"
  for _ in $(seq 100); do
    [ "$(lines "$host/starts.log" started)" -ge 2 ] && break
    sleep 0.1
  done
  check "host started again" [ "$(lines "$host/starts.log" started)" -eq 2 ]
  ;;
silent_log)
  register_host
  record="$sandbox/record.jsonl"
  printf 'kept\n' >"$record"
  # An installation, then one that finds the folder and keeps it: both are
  # appended to what the file held.
  run_setup '' --silent --log "$record"
  check "installed: exit 0" [ "$status" -eq 0 ]
  check "installed: one line on stderr" one_line "$err"
  run_setup '' --silent --log="$record"
  check "kept: exit 1" [ "$status" -eq 1 ]
  check "earlier lines kept" [ "$(head -n1 "$record")" = kept ]
  # Every other line is one object with the time and the event; the events
  # and the facts a script reads, in order.
  lines_after_kept() { tail -n +2 "$record"; }
  events=$(lines_after_kept | jq -r 'select((.t | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z$")) and (.event | type) == "string") | [.event, .result // .answer // .status // .found] | map(tostring) | join(" ")')
  expected="start null
host true
lock taken
hostClose null
folder null
list null
folder null
file null
file null
installRecord null
outcome installed
exit 0
start null
host true
lock taken
hostClose null
previousRecord found
question no
outcome not installed
exit 1"
  check "the events in order" [ "$events" = "$expected" ]
  [ "$events" = "$expected" ] || printf '%s\n' "$events" >&2
  check "the add-on's title in UTF-8" bash -c "sed -n 2p '$record' | jq -e '.title == \"ミニ時計\" and .mode == \"silent\" and .version == \"$version\"' >/dev/null"
  check "the add-on's version" bash -c "sed -n 2p '$record' | jq -e '.addonVersion == \"1.0\"' >/dev/null"
  check "the list's path" [ "$(lines_after_kept | jq -r 'select(.event == "list") | .path')" = "$host/engadget.xml" ]
  # Each file with the size it has on the disk.
  sizes=$(lines_after_kept | jq -r 'select(.event == "file") | "\(.size) \(.path)"')
  check "two files" [ "$(printf '%s\n' "$sizes" | wc -l)" -eq 2 ]
  while read -r size path; do
    check "size of $path" [ "$(stat -c %s "$path")" = "$size" ]
  done <<<"$sizes"
  # A record that cannot be written is told once and changes nothing else.
  run_setup '' --silent --overwrite --log "$sandbox/missing/record.jsonl"
  check "unwritable: exit 0" [ "$status" -eq 0 ]
  check "unwritable: told once" bash -c "[ \$(grep -c 'log $sandbox/missing/record.jsonl: cannot open: not found' '$err') -eq 1 ]"
  check "unwritable: two lines" [ "$(wc -l <"$err")" -eq 2 ]
  check "unwritable: completed" contains "$err" "$completed"
  ;;
silent_host_not_a_folder)
  # A path file naming a folder that is gone, a file, a folder with a
  # trailing space or one with a backslash (which the program's paths would
  # take for a separator: ho\st would receive the add-on in ho/st) is no
  # host: the host-missing line, status 2, and the record says why.
  register_host
  mkdir -p "$sandbox/ho\\st" "$sandbox/ho/st"
  printf 'x' >"$sandbox/file"
  record="$sandbox/record.jsonl"
  for entry in "$sandbox/gone:missing" "$sandbox/file:not a folder" "$host :missing" \
    "$sandbox/ho\\st:backslash in a name"; do
    folder=${entry%:*} problem=${entry##*:}
    printf '%s' "$folder" >"$XDG_CONFIG_HOME/TOVIK/path"
    rm -f "$record"
    run_setup '' --silent --log "$record"
    check "$folder: exit 2" [ "$status" -eq 2 ]
    check "$folder: one line" one_line "$err"
    check "$folder: host-missing message" contains "$err" "TOVIKがインストールされていません。"
    check "$folder: the record says why" bash -c "jq -se 'map(select(.event == \"host\")) | length == 1 and .[0].found == false and .[0].problem == \"$problem\"' '$record' >/dev/null"
    check "$folder: no host" bash -c "jq -se 'map(select(.event == \"outcome\")) | .[0].reason == \"no host\"' '$record' >/dev/null"
  done
  check "nothing created" [ ! -e "$sandbox/gone" ]
  check "nothing in ho/st" [ -z "$(ls -A "$sandbox/ho/st")" ]
  check "nothing in ho\\st" [ -z "$(ls -A "$sandbox/ho\\st")" ]
  check "nothing in the host" nothing_installed
  ;;
silent_log_not_a_file)
  # --log never follows a link, never opens a device, a FIFO or a folder,
  # and never takes a backslash for a separator: each is told in one line,
  # and the installation goes on without a record.
  register_host
  printf 'mine' >"$sandbox/target"
  ln -s "$sandbox/target" "$sandbox/link"
  ln -s "$sandbox/made" "$sandbox/dangling"
  mkfifo "$sandbox/fifo"
  mkdir -p "$sandbox/folder" "$sandbox/a"
  for entry in "$sandbox/link:a link" "$sandbox/dangling:a link" "$sandbox/fifo:not a regular file" \
    "/dev/null:not a regular file" "$sandbox/folder:not a regular file" \
    "$sandbox/a\\b.jsonl:a backslash in a name would be taken for a folder separator"; do
    file=${entry%%:*} told=${entry#*:}
    run_setup '' --silent --overwrite --log "$file"
    check "$file: exit 0" [ "$status" -eq 0 ]
    check "$file: told" bash -c "[ \"\$(head -n1 '$err')\" = 'tovik-setup: log $file: $told' ]"
    check "$file: two lines" [ "$(wc -l <"$err")" -eq 2 ]
    check "$file: completed" contains "$err" "$completed"
  done
  check "link target unchanged" [ "$(cat "$sandbox/target")" = mine ]
  check "nothing made through the dangling link" [ ! -e "$sandbox/made" ]
  check "nothing in a/" [ -z "$(ls -A "$sandbox/a")" ]
  check "no a\\b.jsonl" [ ! -e "$sandbox/a\\b.jsonl" ]
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

echo "$case_name: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || { echo "last standard error:" >&2; cat "$err" >&2; exit 1; }
