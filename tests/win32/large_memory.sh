#!/usr/bin/env bash
# An installer of a 256 MiB add-on installs it under Wine with a peak memory
# that does not grow with the add-on: its resource section is mapped from its
# file, and the archive is read from there in bounded pieces. The bound is
# taken above Wine's own floor, the peak of a trivial program in the same
# prefix, so that it holds for any Wine; loaded whole, the installer took
# 270 MiB above it. The installed file is then the add-on's, byte for byte.
# Run under tests/win32/run-tests.
#
# usage: large_memory.sh BUILD_WIN MKINSTALLER
set -uo pipefail
build=$1 mkinstaller=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"
wine_env "$build"
command -v /usr/bin/time >/dev/null || { echo "no /usr/bin/time (scripts/setup installs it)" >&2; exit 77; }

# What the installer may use above the floor, in KiB: its code, its dialogs'
# resources and the buffers of one piece of the archive, whatever its size.
bound=$((24 * 1024))
name=tovik-large-memory
sandbox=$WINEPREFIX/drive_c/$name
trap 'wine reg delete "HKCU\\Software\\TOVIK" /f >/dev/null 2>&1; rm -rf "$sandbox"' EXIT
rm -rf "$sandbox"
mkdir -p "$sandbox/host" "$sandbox/src/G"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$sandbox/src/G/large.bin"
echo small >"$sandbox/src/G/small.txt"
"$mkinstaller" "$sandbox/src/G" --title Large --stub "$build/tools/tovik-setup-stub.exe" \
  -o "$sandbox/setup.exe" >/dev/null || { echo "tovik-mkinstaller failed" >&2; exit 1; }
wine reg add 'HKCU\Software\TOVIK' /v path /t REG_SZ /d "C:\\$name\\host" /f >/dev/null 2>&1

# The peak resident memory of a Wine program, in KiB.
peak() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null </dev/null | tail -n 1; }
floor=$(peak wine cmd /c exit)
used=$(cd "$sandbox" && peak wine setup.exe /S)
echo "large_memory: Wine's floor $floor KiB, the installer of 256 MiB $used KiB"
check "the floor is measured" [ "$floor" -gt 0 ]
check "at most $bound KiB above the floor" [ "$((used - floor))" -le "$bound" ]
check "every file as it was" diff -r "$sandbox/src/G" "$sandbox/host/gadget/G"

echo "large_memory: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
