#!/usr/bin/env bash
# The Windows installer that tovik-mkinstaller writes from Linux holds the
# same resources as the one Windows' own UpdateResourceA makes from the same
# bytes on the same program: both are listed (type, name, language, size,
# CRC-32) and compared. Run under tests/win32/run-tests.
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

# Ours: another title, kind and prompt, with the pictures.
(cd "$sample_dir" && "$mkinstaller" TovikMiniClock --title "時計テスト" --kind ss \
  --prompt "スクリーンセーバーを入れます。" --list-name clock --pictures "$pictures_dir" \
  --stub "$work/stub.exe" -o "$work/ours.exe") || { echo "tovik-mkinstaller failed" >&2; exit 1; }

# What differs from the stub, as UpdateResourceA's list: changed or new
# resources with their bytes, and "-" for those that went.
mkdir -p "$work/stub" "$work/ours"
"$pe_dump" --extract "$work/stub" "$work/stub.exe" >"$work/stub.list"
"$pe_dump" --extract "$work/ours" "$work/ours.exe" >"$work/ours.list"
: >"$work/update.list"
while read -r type name lang file; do
  old=$(awk -v k="$type $name $lang" '$1" "$2" "$3 == k { print $4 }' "$work/stub.list")
  if [ -z "$old" ] || ! cmp -s "$work/stub/$old" "$work/ours/$file"; then
    echo "$type $name $lang ours/$file" >>"$work/update.list"
  fi
done <"$work/ours.list"
while read -r type name lang file; do
  awk -v k="$type $name $lang" '$1" "$2" "$3 == k { found = 1 } END { exit !found }' \
    "$work/ours.list" || echo "$type $name $lang -" >>"$work/update.list"
done <"$work/stub.list"

(cd "$work" && wine update_resources.exe stub.exe theirs.exe update.list)
check "UpdateResourceA made a program" [ -s "$work/theirs.exe" ]
check "something changed" [ -s "$work/update.list" ]
"$pe_dump" "$work/ours.exe" >"$work/ours.dump"
"$pe_dump" "$work/theirs.exe" >"$work/theirs.dump"
check "the same resources as UpdateResourceA's" diff "$work/ours.dump" "$work/theirs.dump"

echo "pe_roundtrip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
