#!/usr/bin/env bash
# Large files begin on a page boundary of the archive and of the Linux
# installer, from where the kernel copies them fastest; and the layout
# changes nothing that is installed. An archive laid out densely, as older
# writers did, and the archive that tovik-pack create makes now both pass
# tovik-pack check, extract to the packed folder byte for byte, and so do
# the installers made from each.
#
# usage: aligned_data.sh MKINSTALLER STUB PACK
set -uo pipefail
mkinstaller=$1 stub=$2 pack=$3
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-aligned-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p src/G/sub
echo small > src/G/a.txt
head -c 300000 /dev/urandom > src/G/big.bin
head -c 70000 /dev/urandom > src/G/sub/mid.bin
head -c 100 /dev/urandom > src/G/sub/c.txt

# The dense archive: header, entries, then the data in entry order without
# a gap, the entries in the order of tovik-pack create.
python3 - src G dense.pack <<'PY'
import os, struct, sys
root, top, out = sys.argv[1], sys.argv[2], sys.argv[3]
items = []
def walk(path, name):
    items.append((name, None))
    for child in sorted(os.listdir(path)):
        full, sub = os.path.join(path, child), name + "\\" + child
        if os.path.isdir(full):
            walk(full, sub)
        else:
            items.append((sub, open(full, "rb").read()))
walk(os.path.join(root, top), top)
stamp = struct.pack("<8H", 1980, 1, 2, 1, 0, 0, 0, 0)
at = 20 + sum(48 + len(n) + 1 for n, _ in items)
index, data = b"", b""
for name, content in items:
    size = 0 if content is None else len(content)
    index += bytes([0x10 if content is None else 0x20, 0]) + stamp + stamp + b"\0\0"
    index += struct.pack("<III", size, at + len(data), len(name) + 1) + name.encode() + b"\0"
    data += content or b""
body = index + data
open(out, "wb").write(b"AP\0\0" + struct.pack("<IIII", 20, 1, len(items), 20 + len(body)) + body)
PY
"$pack" create src/G -o aligned.pack >/dev/null || exit 1
differ() { ! cmp -s "$1" "$2"; }
check "the two archives differ in layout" differ dense.pack aligned.pack

# at_boundary FILE: the data of big.bin and mid.bin begins on a multiple of
# 4096 in FILE.
at_boundary() {
  python3 - "$1" src/G/big.bin src/G/sub/mid.bin <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
for name in sys.argv[2:]:
    at = data.find(open(name, "rb").read())
    if at < 0 or at % 4096 != 0:
        sys.exit("%s at %d" % (name, at))
PY
}
check "large files begin on a page of the archive" at_boundary aligned.pack

export GDK_BACKEND=none
unset DISPLAY
for kind in dense aligned; do
  check "$kind: tovik-pack check passes" "$pack" check $kind.pack >/dev/null
  mkdir -p out-$kind
  check "$kind: extracts" "$pack" extract $kind.pack out-$kind
  check "$kind: extracted as packed" diff -r src/G out-$kind/G
  for source in $kind.pack src/G; do
    [ $kind = aligned ] || [ $source = dense.pack ] || continue
    setup=setup-$kind-$(basename $source)
    check "$kind: an installer of $source" "$mkinstaller" --stub "$stub" $source --title Aligned -o $setup
    [ $source = src/G ] && check "large files begin on a page of the installer" at_boundary $setup
    sandbox=sandbox-$setup
    mkdir -p $sandbox/config/TOVIK $sandbox/tmp $sandbox/host
    printf '%s' "$work/$sandbox/host" > $sandbox/config/TOVIK/path
    printf '\n\n' | XDG_CONFIG_HOME="$work/$sandbox/config" TMPDIR="$work/$sandbox/tmp" \
      timeout 60 ./$setup > $sandbox/out.txt 2>&1
    status=$?
    check "$setup: installs" [ $status -eq 0 ]
    [ $status -eq 0 ] || { echo "exit $status:"; cat $sandbox/out.txt; } >&2
    check "$setup: installed as packed" diff -r src/G $sandbox/host/gadget/G
  done
done

echo "aligned data: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
