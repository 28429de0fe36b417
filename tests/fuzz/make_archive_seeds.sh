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
