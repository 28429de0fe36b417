#!/usr/bin/env bash
# The same add-on folder gives the same installers, byte for byte, whether
# tovik-mkinstaller runs on Linux or on Windows (under Wine), and whatever
# the files' times and the order in which the folder is listed; the
# Windows-made Windows installer then installs under Wine (Japanese and
# latin prefixes) and the Linux-made Linux installer on Linux, with every
# file as it was. Run by tests/win32/run-tests (display, prefix, Wine
# server); ctest runs it alone among the installer runs (RESOURCE_LOCK).
#
# usage: same_bytes.sh BUILD_WIN HOST_TOOLS
#   BUILD_WIN   the Windows tree (tools/tovik-mkinstaller.exe,
#               tools/tovik-setup-stub.exe, tests/support/tovik.exe)
#   HOST_TOOLS  the Linux tree's tools (tovik-mkinstaller, tovik-setup-stub;
#               its tests/support/tovik beside them)
# or, inside a prefix that tests/win32/wine-variant set up:
#        same_bytes.sh --install BUILD_WIN INSTALLER EXPECTED_FOLDER TOP
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"

# install_windows BUILD_WIN INSTALLER EXPECTED TOP: installs INSTALLER
# silently into a host folder of its own in the current prefix and checks
# that the add-on's folder TOP holds exactly what EXPECTED holds.
install_windows() {
  local build=$1 installer=$2 expected=$3 top=$4
  local name=tovik-same-bytes sandbox host status
  sandbox=$WINEPREFIX/drive_c/$name
  host=$sandbox/host
  rm -rf "$sandbox"
  mkdir -p "$host"
  cp "$installer" "$sandbox/setup.exe"
  cp "$build/tests/support/tovik.exe" "$host/tovik.exe"
  wine reg add 'HKCU\Software\TOVIK' /v path /t REG_SZ /d "C:\\$name\\host" /f >/dev/null 2>&1
  (cd "$sandbox" && wine setup.exe --silent >"$sandbox/out.txt" 2>&1)
  status=$?
  check "${TOVIK_WINE_VARIANT:-japanese}: installed, exit 0" [ "$status" = 0 ]
  check "${TOVIK_WINE_VARIANT:-japanese}: every file as it was" diff -r "$expected" "$host/gadget/$top"
  wine reg delete 'HKCU\Software\TOVIK' /f >/dev/null 2>&1
  rm -rf "$sandbox"
}

if [ "${1:-}" = --install ]; then
  wine_env "$2"
  install_windows "$2" "$3" "$4" "$5"
  echo "install (${TOVIK_WINE_VARIANT:-japanese}): $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

build=$(cd "$1" && pwd) tools=$(cd "$2" && pwd)
wine_env "$build"
[ -n "${DISPLAY:-}" ] || { echo "no display: run through tests/win32/run-tests" >&2; exit 77; }
unset SOURCE_DATE_EPOCH
work=$WINEPREFIX/drive_c/tovik-same-bytes-make
rm -rf "$work"
# The copy lies on another file system where there is one (tmpfs lists a
# folder in the order of its making, ext4 in the order of its names' hashes),
# reached by the Windows tool through Wine's Z: drive.
copy=$(mktemp -d /dev/shm/tovik-same-bytes-XXXXXX 2>/dev/null) || copy=$work/copy
trap 'rm -rf "$work" "$copy"' EXIT
mkdir -p "$work/first" "$copy"

# The add-on: Japanese names, in UTF-8 an order other than in Shift_JIS
# ("Ａ" before "あ" there), names in mixed case, nested folders, an empty
# folder, a file of 0 bytes, one of 6 MiB, and a file with CR LF line ends
# (carried as it is). Its descriptor has CR LF line ends too, as a Windows
# editor saves it.
top='時計ガジェット'
add_on=$work/first/$top
mkdir -p "$add_on/画像/深い" "$add_on/空のフォルダ" "$add_on/Ａ" "$add_on/あ"
printf '<gadget/>\r\n<!-- CR LF -->\r\n' >"$add_on/gadget.xml"
printf 'ReadMe\n' >"$add_on/ReadMe.TXT"
: >"$add_on/空.bin"
head -c $((6 * 1024 * 1024)) /dev/urandom >"$add_on/画像/大きい.bin"
printf 'deep' >"$add_on/画像/深い/絵.txt"
printf 'A' >"$add_on/Ａ/a.txt"
printf 'a' >"$add_on/あ/a.txt"
printf '<?xml version="1.0" ?><exegadget>\r\n<guid>{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}</guid>\r\n<gadgetname>%s</gadgetname>\r\n<title>ミニ時計</title>\r\n<dirname>%s</dirname>\r\n</exegadget>\r\n' \
  "$top" "$top" >"$work/first/descriptor.xml"
mkdir -p "$work/first/pictures"
cp "$here/../../resources/pictures/bitmap140.bmp" "$work/first/pictures/Bitmap140.BMP"
cp "$here/../../resources/pictures/icon153.ico" "$work/first/pictures/ICON153.Ico"

# The copy: every item made again in the reverse order of its name, so that
# a folder lists in another order, and every time stamp another.
(cd "$work/first" && find . -mindepth 1 | sort -r) | while read -r item; do
  if [ -d "$work/first/$item" ]; then mkdir -p "$copy/$item"; fi
done
(cd "$work/first" && find . -mindepth 1 -type f | sort -r) | while read -r item; do
  cp "$work/first/$item" "$copy/$item"
done
# Its descriptor as a Linux editor saves it, and its pictures named in
# lower case.
sed -i 's/\r$//' "$copy/descriptor.xml"
mv "$copy/pictures/Bitmap140.BMP" "$copy/pictures/bitmap140.bmp"
mv "$copy/pictures/ICON153.Ico" "$copy/pictures/icon153.ico"
find "$copy" -exec touch -d '2001-02-03 04:05:06' {} +
# Only another file system is sure to list in another order: on the same
# ext4 disk both list in the order of the names' hashes, and the unit tests
# of the writer alone show the order.
case $copy in
  /dev/shm/*)
    check "the copy lists in another order" \
      bash -c '[ "$(ls -U "$1")" != "$(ls -U "$2")" ]' - "$add_on" "$copy/$top"
    ;;
  *) echo "note: no tmpfs at /dev/shm: the copy may list in the same order" ;;
esac

cp "$build/tools/tovik-setup-stub.exe" "$work/stub.exe"
cp "$tools/tovik-setup-stub" "$work/stub-linux"

# stamp WHERE TOOL STUB OUTPUT ARGUMENTS...: runs the Linux tool (TOOL
# "linux") or the Windows one under Wine ("windows") in WHERE, the add-on
# and the output named from there.
stamp() {
  local where=$1 tool=$2 stub=$3 output=$4
  shift 4
  mkdir -p "$(dirname "$where/$output")"
  if [ "$tool" = linux ]; then
    (cd "$where" && "$tools/tovik-mkinstaller" "$top" "$@" --stub "$work/$stub" -o "$output")
  else
    (cd "$where" && wine "$build/tools/tovik-mkinstaller.exe" "$top" "$@" \
      --stub "C:\\tovik-same-bytes-make\\$stub" -o "$output" </dev/null)
  fi
  check "$where $tool $output: made" [ -s "$where/$output" ]
}
fields=(--title 'ミニ時計' --guid '{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}' --pictures pictures)
for stub in stub.exe stub-linux; do
  name=setup${stub#stub}
  name=${name%-linux}
  for tool in linux windows; do
    stamp "$work/first" $tool $stub "$tool-descriptor/$name" --descriptor descriptor.xml
    stamp "$work/first" $tool $stub "$tool-fields/$name" "${fields[@]}"
    stamp "$copy" $tool $stub "$tool-descriptor/$name" --descriptor descriptor.xml
    stamp "$copy" $tool $stub "$tool-fields/$name" "${fields[@]}"
  done
  for made in "$work/first/windows-descriptor" "$copy/linux-descriptor" \
    "$copy/windows-descriptor"; do
    check "$stub: $made = first/linux-descriptor" \
      cmp "$work/first/linux-descriptor/$name" "$made/$name"
  done
  for made in "$work/first/windows-fields" "$copy/linux-fields" "$copy/windows-fields"; do
    check "$stub: $made = first/linux-fields" cmp "$work/first/linux-fields/$name" "$made/$name"
  done
done

# SOURCE_DATE_EPOCH reaches the Windows tool as well, and changes the bytes.
export SOURCE_DATE_EPOCH=1700000000
stamp "$work/first" linux stub.exe "linux-epoch/setup.exe" --descriptor descriptor.xml
stamp "$work/first" windows stub.exe "windows-epoch/setup.exe" --descriptor descriptor.xml
unset SOURCE_DATE_EPOCH
check "SOURCE_DATE_EPOCH: the same on both" \
  cmp "$work/first/linux-epoch/setup.exe" "$work/first/windows-epoch/setup.exe"
check "SOURCE_DATE_EPOCH: other bytes than without" \
  bash -c "! cmp -s '$work/first/linux-epoch/setup.exe' '$work/first/linux-descriptor/setup.exe'"

# The Windows-made Windows installer, in the Japanese and the latin prefix.
install_windows "$build" "$work/first/windows-descriptor/setup.exe" "$add_on" "$top"
if bash "$here/wine-variant" latin "$build" bash "$here/same_bytes.sh" --install "$build" \
  "$work/first/windows-descriptor/setup.exe" "$add_on" "$top"; then
  check "latin: installed as it was" true
else
  check "latin: installed as it was" false
fi

# The Linux-made Linux installer, on Linux, with a host folder and a config
# folder of its own and no display (the silent run asks nothing).
linux=$(mktemp -d "${TMPDIR:-/tmp}/tovik-same-bytes-XXXXXX")
trap 'rm -rf "$work" "$copy" "$linux"' EXIT
mkdir -p "$linux/config/TOVIK" "$linux/tmp" "$linux/host"
printf '%s' "$linux/host" >"$linux/config/TOVIK/path"
cp "$tools/../tests/support/tovik" "$linux/host/tovik"
(export XDG_CONFIG_HOME="$linux/config" TMPDIR="$linux/tmp" GDK_BACKEND=none LC_ALL=C.UTF-8
 unset DISPLAY WAYLAND_DISPLAY
 timeout 60 "$work/first/linux-descriptor/setup" --silent --log "$linux/log.jsonl" </dev/null >"$linux/out.txt" 2>&1)
status=$?
check "linux: installed, exit 0 (got $status)" [ "$status" = 0 ]
[ "$status" = 0 ] || cat "$linux/out.txt" "$linux/log.jsonl" 2>&1
check "linux: every file as it was" diff -r "$add_on" "$linux/host/gadget/$top"

echo "same_bytes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
