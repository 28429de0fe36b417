#!/usr/bin/env bash
# The Windows installer that tovik-mkinstaller writes from Linux holds the
# same resources as the one Windows' own UpdateResourceA makes from the same
# bytes on the same program: both are listed (type, name, language, size,
# CRC-32) and compared; for the sample add-on, and for one large enough that
# its resource section begins on a page boundary of the file. Run under
# tests/win32/run-tests.
#
# usage: pe_roundtrip.sh BUILD_WIN MKINSTALLER PE_DUMP SAMPLE_DIR PICTURES_DIR
set -uo pipefail
build=$1 mkinstaller=$2 pe_dump=$3 sample_dir=$4 pictures_dir=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"
wine_env "$build"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-pe-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$build/tools/tovik-setup.exe" "$work/stub.exe"
cp "$build/tests/support/update_resources.exe" "$work/"

# roundtrip NAME FOLDER: one installer of FOLDER's add-on TovikMiniClock,
# with another title, kind and prompt and the pictures, compared with
# UpdateResourceA's, in $work/NAME.
roundtrip() {
  local name=$1 folder=$2 dir=$work/$1
  mkdir -p "$dir/stub" "$dir/ours"
  (cd "$folder" && "$mkinstaller" TovikMiniClock --title "時計テスト" --kind ss \
    --prompt "スクリーンセーバーを入れます。" --list-name clock --pictures "$pictures_dir" \
    --stub "$work/stub.exe" -o "$dir/ours.exe") || { echo "$name: tovik-mkinstaller failed" >&2; return 1; }

  # What differs from the stub, as UpdateResourceA's list: changed or new
  # resources with their bytes, and "-" for those that went.
  "$pe_dump" --extract "$dir/stub" "$work/stub.exe" >"$dir/stub.list"
  "$pe_dump" --extract "$dir/ours" "$dir/ours.exe" >"$dir/ours.list"
  : >"$dir/update.list"
  while read -r type name lang file; do
    old=$(awk -v k="$type $name $lang" '$1" "$2" "$3 == k { print $4 }' "$dir/stub.list")
    if [ -z "$old" ] || ! cmp -s "$dir/stub/$old" "$dir/ours/$file"; then
      echo "$type $name $lang ours/$file" >>"$dir/update.list"
    fi
  done <"$dir/ours.list"
  while read -r type name lang file; do
    awk -v k="$type $name $lang" '$1" "$2" "$3 == k { found = 1 } END { exit !found }' \
      "$dir/ours.list" || echo "$type $name $lang -" >>"$dir/update.list"
  done <"$dir/stub.list"

  cp "$work/stub.exe" "$work/update_resources.exe" "$dir/"
  (cd "$dir" && wine update_resources.exe stub.exe theirs.exe update.list)
  check "$name: UpdateResourceA made a program" [ -s "$dir/theirs.exe" ]
  check "$name: something changed" [ -s "$dir/update.list" ]
  "$pe_dump" "$dir/ours.exe" >"$dir/ours.dump"
  "$pe_dump" "$dir/theirs.exe" >"$dir/theirs.dump"
  check "$name: the same resources as UpdateResourceA's" diff "$dir/ours.dump" "$dir/theirs.dump"
}
roundtrip sample "$sample_dir"
# 4 MiB and more of resources make a large installer.
cp -r "$sample_dir" "$work/large"
head -c $((5 * 1024 * 1024)) /dev/urandom >"$work/large/TovikMiniClock/large.bin"
roundtrip large "$work/large"
check "large: its resource section begins on a page boundary of the file" python3 -c '
import struct, sys
b = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", b, 0x3C)[0]
count, optional = struct.unpack_from("<H", b, pe + 6)[0], struct.unpack_from("<H", b, pe + 20)[0]
for i in range(count):
    h = pe + 24 + optional + 40 * i
    if b[h:h + 8].rstrip(b"\0") == b".rsrc":
        sys.exit(struct.unpack_from("<I", b, h + 20)[0] % 4096 != 0)
sys.exit(1)' "$work/large/ours.exe"

echo "pe_roundtrip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
