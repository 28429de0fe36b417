#!/usr/bin/env bash
# Makes the seed archives of corpus/archive/ with the project's own packer:
#   tests/fuzz/make_archive_seeds.sh PATH/TO/tovik-pack
# The folders are made here and kept small: the fuzzer mutates every byte.
set -euo pipefail
pack=$(realpath "$1")
out=$(cd "$(dirname "$0")" && pwd)/corpus/archive
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# A gadget folder as authors ship it: a file at the top, a folder of pictures.
mkdir -p "$work/gadget/Clock/img"
printf '<?xml version="1.0" ?><gadget><title>Clock</title></gadget>' >"$work/gadget/Clock/gadget.xml"
printf '\x89PNG\r\n\x1a\n' >"$work/gadget/Clock/img/face.png"
printf '' >"$work/gadget/Clock/img/empty.dat"

# Names whose Shift_JIS form has a backslash as the trailing byte of a
# character, a folder of that kind among them.
mkdir -p "$work/japanese/時計/ソ"
printf 'hyo' >"$work/japanese/時計/表.txt"
printf 'so' >"$work/japanese/時計/ソ/ソ.txt"
printf 'Readme' >"$work/japanese/時計/Readme"

# A single empty folder.
mkdir -p "$work/empty/Nothing"

for seed in gadget japanese empty; do
  top=$(ls "$work/$seed")
  (cd "$work/$seed" && "$pack" create "$top" -o "$out/$seed.pack")
done

# Archives laid out by hand whose names extraction once could not honour
# while the check passed them: a file name ending in a separator, and two
# unassigned Shift_JIS pairs that read as the same character.
python3 - "$out" <<'PY'
import struct, sys

def archive(entries):
    data_at = 20 + sum(48 + len(name) + 1 for _, name, _ in entries)
    out = bytearray(b"AP\0\0" + struct.pack("<IIII", 20, 1, len(entries), 0))
    data = b""
    for attributes, name, content in entries:
        header = bytearray(48)
        header[0] = attributes
        header[36:48] = struct.pack("<III", len(content), data_at + len(data), len(name) + 1)
        out += header + name + b"\0"
        data += content
    out += data
    out[16:20] = struct.pack("<I", len(out))
    return bytes(out)

folder, file = 0x10, 0x20
seeds = {
    "trailing_separator.pack": [(folder, b"Clock", b""), (file, b"Clock\\gadget.xm\\", b"<x/>")],
    "same_character.pack": [(file, b"\x85\x40", b"one"), (file, b"\x86\x40", b"two")],
}
for name, entries in seeds.items():
    with open(f"{sys.argv[1]}/{name}", "wb") as f:
        f.write(archive(entries))
PY
