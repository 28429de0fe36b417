#!/usr/bin/env bash
# The download for authors as an author on Windows gets it: scripts/package-win
# makes the zip (twice, at other times and with another umask: the same
# bytes), it is unpacked into the Wine prefix's drive C:, and the cmd lines
# of its README.txt run there as they are written, in a command prompt in the
# unpacked folder: pack, check, make, install. The installer installs the
# sample into a host folder of the test's own, registered as the host. The
# zip's bare Linux installer, stamped there, gives an installer that installs
# on Linux.
#
# usage: authoring_zip.sh BUILD_WIN BUILD SOURCE_DIR
#   BUILD_WIN   the Windows tree (its tools/ and the stand-in host)
#   BUILD       the main tree (its bare Linux installer)
#   SOURCE_DIR  the sources (scripts/package-win, README.md, resources/)
set -uo pipefail

win=$1 build=$2 root=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"
wine_env "$win"
for tool in python3 groff; do
  command -v $tool >/dev/null || { echo "no $tool: skipped" >&2; exit 77; }
done

sandbox_name=tovik-authoring-zip
sandbox=$WINEPREFIX/drive_c/$sandbox_name
host=$sandbox/host
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovik-authoring-XXXXXX")
cleanup() {
  wine reg delete 'HKCU\Software\TOVIK' /f >/dev/null 2>&1
  rm -rf "$sandbox" "$scratch"
}
trap cleanup EXIT
rm -rf "$sandbox"
mkdir -p "$host"

package() {  # package OUTPUT_FOLDER: the zip's path on standard output
  TOVIK_WIN_BUILD_DIR=$win TOVIK_BUILD_DIR=$build "$root/scripts/package-win" "$1" | tail -n 1
}
zip_file=$(package "$scratch/first")
check "package-win makes tovik-authoring-<version>-windows-x64.zip" \
  bash -c "[[ '$zip_file' =~ /tovik-authoring-[0-9.]+-windows-x64\.zip$ ]] && [ -s '$zip_file' ]"
[ -s "$zip_file" ] || { echo "authoring_zip: $passed passed, $failed failed"; exit 1; }
sleep 2
again=$( (umask 077 && TMPDIR=$scratch package "$scratch/again") )
check "a second zip, made later, has the same bytes" cmp "$zip_file" "$again"

name=$(basename "$zip_file" .zip)
python3 -m zipfile -e "$zip_file" "$sandbox" || { echo "FAILED: unzip" >&2; exit 1; }
unpacked=$sandbox/$name
listing=$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')
echo "the zip holds: $listing"
for file in tovik-pack.exe tovik-mkinstaller.exe tovik-setup.exe tovik-setup-stub README.txt \
            sample/descriptor.xml sample/TovikMiniClock/gadget.xml pictures/bitmap148.bmp \
            man/tovik-pack.txt man/tovik-mkinstaller.txt man/tovik-setup.txt; do
  check "the zip holds $file" test -s "$unpacked/$file"
done
check "its tovik-setup.exe is the bare Windows installer" \
  cmp "$unpacked/tovik-setup.exe" "$win/tools/tovik-setup-stub.exe"
check "its tovik-setup-stub is the bare Linux installer" \
  cmp "$unpacked/tovik-setup-stub" "$build/tools/tovik-setup-stub"

# The README's cmd block, the only one fenced as cmd, run as a batch file.
tr -d '\r' <"$unpacked/README.txt" | sed -n '/^```cmd$/,/^```$/p' | sed '1d;$d' >"$scratch/steps"
check "README.txt has its cmd lines" test -s "$scratch/steps"
sed 's/$/\r/' "$scratch/steps" >"$unpacked/steps.cmd"
wine reg add 'HKCU\Software\TOVIK' /v path /t REG_SZ /d "C:\\$sandbox_name\\host" /f >/dev/null 2>&1
(cd "$unpacked" && timeout 120 wine cmd /c steps.cmd) >"$scratch/out.txt" 2>&1
tr -d '\r' <"$scratch/out.txt" >"$scratch/out"
cat "$scratch/out"
rm -f "$unpacked/steps.cmd"

check "pack: the archive" test -s "$unpacked/sample/TovikMiniClock.pack"
check "check: no problems" contains "$scratch/out" "TovikMiniClock.pack: no problems"
check "make: a Windows installer" bash -c "[ \"\$(head -c 2 '$unpacked/sample/TovikMiniClock-setup.exe')\" = MZ ]"
check "install: status 0" bash -c "tail -n 3 '$scratch/out' | grep -qx 0"
check "install: the gadget's files" diff -r "$root/resources/sample/TovikMiniClock" "$host/gadget/TovikMiniClock"
check "install: the list names it" contains "$host/engadget.xml" ">TovikMiniClock</EnableGadget>"

# The zip's bare Linux installer makes, on Windows, a Linux installer that
# installs on Linux.
(cd "$unpacked/sample" && wine ../tovik-mkinstaller.exe TovikMiniClock --descriptor descriptor.xml \
   --stub ..\\tovik-setup-stub -o TovikMiniClock-setup) >"$scratch/linux.txt" 2>&1
cat "$scratch/linux.txt"
linux_host=$scratch/linux
mkdir -p "$linux_host/config/TOVIK" "$linux_host/host" "$linux_host/tmp"
printf '%s' "$linux_host/host" >"$linux_host/config/TOVIK/path"
chmod +x "$unpacked/sample/TovikMiniClock-setup" 2>/dev/null
env -u DISPLAY XDG_CONFIG_HOME="$linux_host/config" TMPDIR="$linux_host/tmp" \
  timeout 60 "$unpacked/sample/TovikMiniClock-setup" --silent </dev/null >/dev/null 2>&1
status=$?
check "a Linux installer made with --stub tovik-setup-stub installs (got $status)" test "$status" -eq 0
check "it installs the gadget's files on Linux" \
  diff -r "$root/resources/sample/TovikMiniClock" "$linux_host/host/gadget/TovikMiniClock"

echo "authoring_zip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
