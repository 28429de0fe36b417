#!/usr/bin/env bash
# The Debian package as a user gets it: made from the build tree with cpack,
# unpacked into a scratch folder with dpkg -x, its dependencies declared, its
# bare installer stripped; its own tovik-mkinstaller, given no --stub, makes
# an installer of the sample gadget that installs in a sandbox through the
# console, and so does the packaged installer of the sample. A tree that
# names the Windows tree's bare installer packages it too, and the packaged
# tovik-mkinstaller --windows makes a Windows installer of the sample.
#
# usage: deb_package.sh BUILD_DIR SAMPLE_DIR WITH_GUI [WINDOWS_STUB]
#   BUILD_DIR   a built tree (its CPackConfig.cmake)
#   SAMPLE_DIR  resources/sample: TovikMiniClock/ and descriptor.xml
#   WITH_GUI    1 when the installer programs carry the GTK view
#   WINDOWS_STUB the tree's TOVIK_PACKAGE_WINDOWS_STUB, or empty
# Exits 77 (skipped) where the Debian tools are missing.
set -uo pipefail

build=$1 sample_dir=$2 with_gui=$3 windows_stub=${4:-}
. "$(dirname "$0")/../e2e/lib.sh"

for tool in cpack dpkg dpkg-deb readelf; do
  command -v $tool >/dev/null || { echo "no $tool: skipped" >&2; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovik-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAILED: cpack -G DEB" >&2
  exit 1
fi
deb=$(ls "$scratch"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAILED: cpack wrote no .deb" >&2; exit 1; }
root=$scratch/root
dpkg -x "$deb" "$root" || { echo "FAILED: dpkg -x $deb" >&2; exit 1; }

# The libraries the programs link are declared, so apt installs them.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
wanted=(libc6 libstdc++6 zlib1g libx11-6)
[ "$with_gui" = 1 ] && wanted+=(libgtk-3-0)
names=" $(sed -e 's/ *([^)]*)//g' -e 's/,/ /g' <<<"$depends") "
for package in "${wanted[@]}"; do
  check "Depends names $package" test "${names/ $package /}" != "$names"
done

# Every file where the GNU layout puts it.
for file in bin/tovik-pack bin/tovik-mkinstaller libexec/tovik/tovik-setup-stub \
            share/tovik/tovik-setup share/tovik/pictures/bitmap148.bmp share/man/man1/tovik-pack.1.gz \
            share/man/man1/tovik-mkinstaller.1.gz share/man/man1/tovik-setup.1.gz \
            share/doc/tovik-installer/README.md; do
  check "the package holds /usr/$file" test -f "$root/usr/$file"
done
# The package's programs are stripped, whatever the tree's build type; the
# finished installer of the sample must not be, and the runs below show it
# was not.
for program in bin/tovik-pack bin/tovik-mkinstaller libexec/tovik/tovik-setup-stub; do
  check "/usr/$program is stripped" \
    bash -c "! readelf -S '$root/usr/$program' | grep -q '\.symtab'"
done

# The installers, each run in a sandbox of its own through the console: the
# button, then the finished dialog's button.
sandbox=$scratch/sandbox
run_installer() {  # run_installer INSTALLER: exit status in $status
  rm -rf "$sandbox"
  mkdir -p "$sandbox/config/TOVIK" "$sandbox/tmp" "$sandbox/host"
  printf '%s' "$sandbox/host" >"$sandbox/config/TOVIK/path"
  printf '\n\n' | env -u DISPLAY XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp" \
    GDK_BACKEND=none timeout 60 "$1" >"$scratch/setup.log" 2>&1
  status=$?
  [ "$status" -eq 0 ] || cat "$scratch/setup.log" >&2
}
installed_sample() {  # installed_sample LIST_NAME: the files and the list entry
  diff -r "$sample_dir/TovikMiniClock" "$sandbox/host/gadget/TovikMiniClock" &&
    grep -qF ">$1</EnableGadget>" "$sandbox/host/engadget.xml"
}

# The folder is named relative to its parent, so that only its own name has
# to fit the local code page.
(cd "$sample_dir" && "$root/usr/bin/tovik-mkinstaller" TovikMiniClock \
   --descriptor descriptor.xml --pictures "$root/usr/share/tovik/pictures" \
   -o "$scratch/setup-made") 2>"$scratch/mkinstaller.log"
check "the packaged tovik-mkinstaller finds its bare installer" test -x "$scratch/setup-made"
cat "$scratch/mkinstaller.log" >&2
if [ -x "$scratch/setup-made" ]; then
  run_installer "$scratch/setup-made"
  check "the installer it made exits with 0 (got $status)" test "$status" -eq 0
  check "the installer it made installs the sample gadget" installed_sample TovikMiniClock
fi

# Without --stub, --windows takes the packaged bare Windows installer; it was
# missing from the package ("the bare installer:
# /usr/libexec/tovik/tovik-setup.exe: no such file or folder").
if [ -n "$windows_stub" ]; then
  check "the package holds the Windows tree's bare installer as /usr/libexec/tovik/tovik-setup.exe" \
    cmp "$root/usr/libexec/tovik/tovik-setup.exe" "$windows_stub"
  # made FOLDER OPTIONS...: the sample's installer FOLDER/setup.exe made by the
  # packaged tool (under one name, which its version resource holds).
  made() {
    local out=$scratch/$1
    shift
    mkdir -p "$out"
    (cd "$sample_dir" && "$root/usr/bin/tovik-mkinstaller" TovikMiniClock \
       --descriptor descriptor.xml "$@" -o "$out/setup.exe")
  }
  made windows --windows
  check "the packaged tovik-mkinstaller --windows makes a Windows installer" \
    bash -c "[ \"\$(head -c 2 '$scratch/windows/setup.exe')\" = MZ ]"
  made stub --stub "$windows_stub"
  check "--windows stamps the packaged bare Windows installer" \
    cmp "$scratch/windows/setup.exe" "$scratch/stub/setup.exe"
else
  echo "no Windows tree's bare installer named (TOVIK_PACKAGE_WINDOWS_STUB): --windows not checked"
  check "without it the package holds no tovik-setup.exe" \
    test ! -e "$root/usr/libexec/tovik/tovik-setup.exe"
fi

run_installer "$root/usr/share/tovik/tovik-setup"
check "the packaged sample installer exits with 0 (got $status)" test "$status" -eq 0
check "the packaged sample installer installs the sample gadget" installed_sample dummy

echo "deb_package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
