#!/usr/bin/env bash
# tovik-pack.exe and tovik-mkinstaller.exe as an author on Windows runs them:
# folders named in any language, a path beyond 260 characters, another
# drive, a relative path, the \\?\ form and a network share (Wine maps
# $WINEPREFIX/dosdevices/unc/SERVER/SHARE), names that an archive must not
# carry, and the exit statuses and one-line errors of the Linux tools, with
# what they print to a file in UTF-8. Run under tests/win32/run-tests, in the
# Japanese prefix or through wine-variant in another.
#
# usage: authoring_tools.sh BUILD_WIN HOST_TOOLS_DIR
set -uo pipefail
build=$1 host=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"
wine_env "$build"
pack=$build/tools/tovik-pack.exe
mk=$build/tools/tovik-mkinstaller.exe
stub=$build/tools/tovik-setup-stub.exe

work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-tools-XXXXXX")
# Another drive and a share of the prefix, both naming the work folder; the
# first free letter from T, so that two runs never meet.
drive=
for letter in t u v w x y; do
  if ln -s "$work" "$WINEPREFIX/dosdevices/$letter:" 2>/dev/null; then
    drive=$letter
    break
  fi
done
server=tovik-$(basename "$work" | tr -dc 'a-zA-Z0-9')
mkdir -p "$WINEPREFIX/dosdevices/unc/$server"
ln -s "$work" "$WINEPREFIX/dosdevices/unc/$server/share"
cleanup() {
  [ -n "$drive" ] && rm -f "$WINEPREFIX/dosdevices/$drive:"
  rm -rf "$WINEPREFIX/dosdevices/unc/$server" "$work"
}
trap cleanup EXIT

# win PATH: the Windows form of a Linux path, on drive Z.
win() { printf 'Z:%s' "$1" | tr / '\\'; }
# run TOOL ARGUMENTS...: the tool's output and errors in $work/out (line ends
# as Linux writes them) and its status in $status.
run() {
  wine "$@" >"$work/out.crlf" 2>&1 </dev/null
  status=$?
  tr -d '\r' <"$work/out.crlf" >"$work/out"
}
# is STATUS TEXT: the last run ended with STATUS and printed TEXT.
is() { [ "$status" -eq "$1" ] && [ "$(cat "$work/out")" = "$2" ]; }
# one_line STATUS PREFIX: the last run ended with STATUS, printing one line
# that begins with PREFIX (as it stands: Windows paths hold backslashes).
one_line() {
  [ "$status" -eq "$1" ] && [ "$(wc -l <"$work/out")" -eq 1 ] && [[ $(cat "$work/out") == "$2"* ]] ||
    { echo "status $status: $(cat "$work/out")" >&2; return 1; }
}

# --- Names in any language ------------------------------------------------
# The add-on's names are Japanese; the folders above it need no code page.
above="$work/café 😀 Дом"
addon="$above/ガジェット時計"
mkdir -p "$addon/img/深い" "$addon/空のフォルダ" "$above/out/a" "$above/out/b"
printf '<gadget/>' >"$addon/gadget.xml"
: >"$addon/img/空.png"
head -c 3000000 /dev/zero | tr '\0' 'x' >"$addon/img/深い/大きい.bin"
cp "$here/../../resources/sample/descriptor.xml" "$above/descriptor.xml"
sed -i 's|<dirname>[^<]*</dirname>|<dirname>ガジェット時計</dirname>|' "$above/descriptor.xml"
mkdir -p "$above/絵"
cp "$here/../../resources/pictures/"*.bmp "$above/絵/"

run "$pack" create "$(win "$addon")" -o "$(win "$above/a.pack")"
check "create in a folder named in any language" is 0 ""
run "$pack" list "$(win "$above/a.pack")"
cp "$work/out" "$work/list.windows"
"$host/tovik-pack" create "$addon" -o "$work/linux.pack" &&
  "$host/tovik-pack" list "$work/linux.pack" >"$work/list.linux"
check "list prints UTF-8 to a file, the entries of the Linux tool" \
  diff "$work/list.linux" "$work/list.windows"
check "the stored names" contains "$work/list.windows" "ガジェット時計\\img\\深い\\大きい.bin"
run "$pack" check "$(win "$above/a.pack")"
check "check finds no problems" is 0 "$(win "$above/a.pack"): no problems"
run "$pack" extract "$(win "$above/a.pack")" "$(win "$above/out")"
check "extract gives back the tree" diff -r "$addon" "$above/out/ガジェット時計"
# tovik-mkinstaller from the folder (relative) and from the archive, with the
# descriptor, the pictures and the bare installer in the same folders.
(cd "$above" && wine "$mk" ガジェット時計 --descriptor descriptor.xml --pictures 絵 --stub "$(win "$stub")" \
  -o "out\\a\\setup.exe" >"$work/out" 2>&1 </dev/null)
check "mkinstaller with a relative folder" [ -s "$above/out/a/setup.exe" ]
cp "$stub" "$above/bare.exe"
run "$mk" "$(win "$above/a.pack")" --descriptor "$(win "$above/descriptor.xml")" \
  --pictures "$(win "$above/絵")" --stub "$(win "$above/bare.exe")" -o "$(win "$above/out/b/setup.exe")"
check "mkinstaller from an archive" is 0 ""
check "the same installer from the folder and from its archive" \
  cmp "$above/out/a/setup.exe" "$above/out/b/setup.exe"

# --- Long paths, another drive, relative, \\?\ and a share ------------------
deep=$work
for i in $(seq 22); do deep="$deep/長いフォルダの名前-$i"; done
mkdir -p "$deep/out"
cp -r "$addon" "$deep/"
long=$(win "$deep")
check "the long path is longer than 260 characters" [ "${#long}" -gt 260 ]
run "$pack" create "$long\\ガジェット時計" -o "$long\\a.pack"
check "create beyond 260 characters" is 0 ""
run "$pack" check "\\\\?\\$long\\a.pack"
check "check through \\\\?\\" is 0 "\\\\?\\$long\\a.pack: no problems"
run "$pack" extract "$long\\a.pack" "$long\\out"
check "extract beyond 260 characters" diff -r "$addon" "$deep/out/ガジェット時計"
run "$mk" "$long\\ガジェット時計" --title 時計 --stub "$(win "$stub")" -o "$long\\setup.exe"
check "mkinstaller beyond 260 characters" is 0 ""
run "$pack" create "\\\\?\\$(win "$addon")" -o "\\\\?\\$(win "$work/q.pack")"
check "create through \\\\?\\" cmp "$work/q.pack" "$above/a.pack"
if [ -n "$drive" ]; then
  run "$pack" create "$drive:\\café 😀 Дом\\ガジェット時計" -o "$drive:\\d.pack"
  check "create on another drive" cmp "$work/d.pack" "$above/a.pack"
fi
run "$pack" create "\\\\$server\\share\\café 😀 Дом\\ガジェット時計" -o "\\\\$server\\share\\s.pack"
check "create on a share" cmp "$work/s.pack" "$above/a.pack"
run "$pack" list "\\\\?\\UNC\\$server\\share\\s.pack"
check "list on a share through \\\\?\\UNC" diff "$work/list.linux" "$work/out"
# The top entry is named as the folder is stored, whatever case was typed,
# from "." too.
mkdir -p "$work/MyGadget"
: >"$work/MyGadget/gadget.xml"
(cd "$work/MyGadget" && wine "$pack" create . -o '..\dot.pack' </dev/null) &&
  (cd "$work" && wine "$pack" create mygadget -o typed.pack </dev/null)
run "$pack" list "$(win "$work/typed.pack")"
check "the stored case, not the typed one" grep -q " MyGadget$" "$work/out"
check "the same from \".\"" cmp "$work/dot.pack" "$work/typed.pack"

# --- Names an archive must not carry --------------------------------------
# Each is refused with the file named, and an older archive stays as it was.
# Linux makes the files, which Windows could make only through \\?\ (or not
# at all: two names that differ only in case).
refused=$work/refused
for name in "café.txt" "x😀.txt" CON nul.txt "dot." "space " "A.txt a.txt"; do
  rm -rf "$refused"
  mkdir -p "$refused/G"
  printf 'old' >"$refused/g.pack"
  case $name in
    "A.txt a.txt") : >"$refused/G/A.txt"; : >"$refused/G/a.txt"; shown=a.txt ;;
    *) : >"$refused/G/$name"; shown=$name ;;
  esac
  run "$pack" create "$(win "$refused/G")" -o "$(win "$refused/g.pack")"
  check "create refuses \"$name\", named" one_line 1 "tovik-pack: $(win "$refused/G")\\$shown: "
  check "create keeps the older archive at \"$name\"" [ "$(cat "$refused/g.pack")" = old ]
  check "create leaves nothing else at \"$name\"" [ "$(ls -A "$refused")" = "$(printf 'G\ng.pack')" ]
done
run "$mk" "$(win "$refused/G")" --title t --stub "$(win "$stub")" -o "$(win "$refused/s.exe")"
check "mkinstaller refuses the name, writing nothing" one_line 1 "tovik-mkinstaller: "
check "no installer" [ ! -e "$refused/s.exe" ]
# check refuses archives that carry such names (made here, byte by byte).
python3 - "$work" <<'EOF'
import struct, sys
def archive(names):
    entries = b''
    for name, folder in names:
        # attributes, padding, two times, padding, size 0, offset 0, name length
        entries += struct.pack('<B43xI', 0x10 if folder else 0x20, len(name) + 1) + name + b'\0'
    body = b'AP\0\0' + struct.pack('<IIII', 20, 1, len(names), 20 + len(entries))
    return body + entries
cases = {'device': [(b'G', 1), (b'G\\CON', 0)], 'dot': [(b'G', 1), (b'G\\a.', 0)],
         'case': [(b'G', 1), (b'G\\A', 0), (b'G\\a', 0)], 'code': [(b'G', 1), (b'G\\\x85\x40', 0)]}
for key, names in cases.items():
    open(sys.argv[1] + '/' + key + '.pack', 'wb').write(archive(names))
EOF
for key in device dot case code; do
  run "$pack" check "$(win "$work/$key.pack")"
  check "check refuses the name ($key)" one_line 1 "$(win "$work/$key.pack"): "
done

# --- Exit statuses and one-line errors ------------------------------------
run "$pack"
check "no command: a usage error" one_line 2 "tovik-pack: a command is needed"
run "$pack" create "$(win "$addon")" -o "$(win "$work/x.pack")" --bogus
check "an unknown option: a usage error" one_line 2 "tovik-pack: unknown option --bogus"
run "$pack" list "$(win "$work/missing.pack")"
check "a missing archive: one line, 1" is 1 "tovik-pack: $(win "$work/missing.pack"): no such file or folder"
run "$mk" "$(win "$addon")" --title t
check "mkinstaller without -o: a usage error" one_line 2 "tovik-mkinstaller: "
run "$mk" "$(win "$work/missing")" --title t --stub "$(win "$stub")" -o "$(win "$work/m.exe")"
check "mkinstaller on a missing folder: one line, 1" one_line 1 "tovik-mkinstaller: "
run "$pack" --help
check "the help, 0" [ "$status" -eq 0 ]
check "the help is the usage" grep -q "^usage: tovik-pack COMMAND" "$work/out"

echo "authoring_tools: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
