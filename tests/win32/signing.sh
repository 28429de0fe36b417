#!/usr/bin/env bash
# tovik-mkinstaller.exe --sign under Wine, which has no signtool: the signer
# is the stand-in of tests/support/win32/stand_in_signer.cc, copied under the
# names of the real ones. It checks its arguments, refuses a password on its
# command line and logs what it was given. Every case runs in one script, in a
# folder with a Japanese name: osslsigncode's and signtool's forms, found in
# PATH, in the Windows SDK's folders or named by --sign-tool; what signtool
# cannot take refused before it runs; a failing signer leaving the older
# installer and nothing else. Run under tests/win32/run-tests.
#
# usage: signing.sh BUILD_WIN STAND_IN_SIGNER SAMPLE_DIR
set -uo pipefail
build=$1 stand_in=$2 sample_dir=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"
. "$here/wine-env.sh"
wine_env "$build"
command -v wine >/dev/null || { echo "no wine" >&2; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-sign-XXXXXX")
kits="$WINEPREFIX/drive_c/Program Files (x86)/Windows Kits"
made_kits=
cleanup() {
  rm -rf "$work"
  [ -z "$made_kits" ] || rm -rf "$kits"
}
trap cleanup EXIT
w="$work/署名"
mkdir -p "$w/path-both" "$w/path-signtool" "$w/named" "$w/out"
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
cp "$stand_in" "$w/path-both/osslsigncode.exe"
cp "$stand_in" "$w/path-both/signtool.exe"
cp "$stand_in" "$w/path-signtool/signtool.exe"
cp "$stand_in" "$w/named/signtool-stand-in.exe"
cp "$stand_in" "$w/named/other-signer.exe"
cp -r "$sample_dir/TovikMiniClock" "$w/"
password=pa55-WORD
printf '%s\n' "$password" >"$w/パスワード.txt"
echo "a PKCS#12 file" >"$w/証明書.p12"
echo "a PEM chain" >"$w/chain.pem"
echo "a PEM key" >"$w/key.pem"
page=https://example.test/dl
export TOVIK_SIGNER_LOG TOVIK_SIGNER_SECRET=$password
TOVIK_SIGNER_LOG=$(winpath "$w/signer.log")

# mk PATH_FOLDER ARGS...: makes out/setup.exe signed, with PATH_FOLDER (or
# none: "") in front of Wine's PATH; status in st, standard error in
# $w/errors, the signer's log in $w/signer.log (empty when it never ran).
mk() {
  local folder=$1
  shift
  : >"$w/signer.log"
  (cd "$w" && WINEPATH=${folder:+$(winpath "$w/$folder")} wine "$build/tools/tovik-mkinstaller.exe" \
    TovikMiniClock --title 時計 --download-page "$page" --windows -o 'out\setup.exe' --sign "$@") \
    >/dev/null 2>"$w/errors.raw"
  st=$?
  # A Windows program may end its lines with CR LF.
  tr -d '\r' <"$w/errors.raw" >"$w/errors"
  [ "$st" -eq 0 ] || [ -n "${expect_failure:-}" ] || cat "$w/errors" >&2
}
# logged LAST: the signer's log after its first line (its own path), less
# its last LAST lines (the scratch files that differ from run to run).
logged() { tail -n +2 "$w/signer.log" | head -n "-$1"; }
signed_by() { grep -aqF "TOVIK STAND-IN SIGNATURE"$'\n'"$1"$'\n時計\n'"$page" "$w/out/setup.exe"; }
not() { ! "$@"; }
only_output() { [ "$(ls "$w/out")" = setup.exe ]; }
signer_was() { head -n 1 "$w/signer.log" | grep -qF "$1"; }

# osslsigncode in PATH wins over signtool there: it takes every option.
mk path-both --sign-cert 証明書.p12 --sign-password-file パスワード.txt
check "osslsigncode from PATH signs" [ "$st" -eq 0 ]
check "it is the one in PATH" signer_was 'path-both\osslsigncode.exe'
check "osslsigncode's arguments, the Japanese ones whole" diff <(logged 4) <(printf '%s\n' \
  sign -pkcs12 証明書.p12 -readpass パスワード.txt -h sha256 -n 時計 -i "$page")
check "its copy is the installer" signed_by osslsigncode
check "no scratch file is left" only_output

# signtool alone in PATH, with a time stamp: signed in place.
mk path-signtool --sign-cert 証明書.p12 --timestamp-url http://ts.example.test/
check "signtool from PATH signs" [ "$st" -eq 0 ]
check "signtool's arguments" diff <(logged 1) <(printf '%s\n' \
  sign /fd sha256 /f 証明書.p12 /tr http://ts.example.test/ /td sha256 /d 時計 /du "$page")
check "signtool's signed file is the installer" signed_by signtool
check "no scratch file is left by signtool" only_output

# --sign-tool: the form follows the name.
mk "" --sign-tool 'named\signtool-stand-in.exe' --sign-cert 証明書.p12
check "a named signtool* gets signtool's form" signed_by signtool
mk "" --sign-tool 'named\other-signer.exe' --sign-cert chain.pem --sign-key key.pem \
  --sign-password-file パスワード.txt
check "any other named signer gets osslsigncode's" diff <(logged 4) <(printf '%s\n' \
  sign -certs chain.pem -key key.pem -readpass パスワード.txt -h sha256 -n 時計 -i "$page")
check "and signs" signed_by osslsigncode

# The newest Windows SDK's signtool, when PATH has none.
if [ ! -e "$kits" ]; then
  made_kits=1
  for version in 10.0.19041.0 10.0.22621.0 10.0.9600.0; do
    mkdir -p "$kits/10/bin/$version/x64"
    cp "$stand_in" "$kits/10/bin/$version/x64/signtool.exe"
  done
  mkdir -p "$kits/10/App Certification Kit"
  cp "$stand_in" "$kits/10/App Certification Kit/signtool.exe"
  mk "" --sign-cert 証明書.p12
  check "the SDK's signtool signs" [ "$st" -eq 0 ]
  check "the newest SDK's" signer_was 'Windows Kits\10\bin\10.0.22621.0\x64\signtool.exe'
  rm -rf "$kits"
  made_kits=
fi

# Nothing to sign with: one line, nothing written.
expect_failure=1
rm "$w/out/setup.exe"
mk "" --sign-cert 証明書.p12
check "no signer is one line" [ "$st" -eq 1 ] && check "that says what to do" diff "$w/errors" \
  <(echo "tovik-mkinstaller: --sign: no signer found: neither osslsigncode.exe nor signtool.exe is in PATH, and no Windows SDK holds signtool.exe; give --sign-tool PROGRAM")
check "nothing is made without a signer" [ ! -e "$w/out/setup.exe" ]

# What signtool cannot take is refused before it runs; the older installer
# stays.
echo "the older installer" >"$w/out/setup.exe"
for refused in "--sign-password-file パスワード.txt" "--sign-key key.pem"; do
  # shellcheck disable=SC2086 # the option and its value
  mk path-signtool --sign-cert 証明書.p12 $refused
  check "signtool refuses ${refused%% *}" [ "$st" -eq 1 ]
  check "in one line naming the way out" \
    grep -qE "^tovik-mkinstaller: ${refused%% *}: .*signtool.exe .*osslsigncode" "$w/errors"
  check "one line only" [ "$(wc -l <"$w/errors")" -eq 1 ]
  check "signtool never ran for ${refused%% *}" [ ! -s "$w/signer.log" ]
  check "the older installer stays" [ "$(cat "$w/out/setup.exe")" = "the older installer" ]
done
check "the password is in no message" not grep -qF "$password" "$w/errors"

# A failing signer: its message on one line, the older installer kept, no
# scratch file left, in both forms.
for folder in path-both path-signtool; do
  export TOVIK_SIGNER_FAIL="the certificate has expired"
  mk $folder --sign-cert 証明書.p12
  unset TOVIK_SIGNER_FAIL
  name=osslsigncode.exe
  [ $folder = path-both ] || name=signtool.exe
  check "$folder: a failure is status 1" [ "$st" -eq 1 ]
  check "$folder: one line naming the signer and its message" diff "$w/errors" \
    <(echo "tovik-mkinstaller: --sign: $(winpath "$w/$folder")\\$name: the certificate has expired")
  check "$folder: the older installer stays" [ "$(cat "$w/out/setup.exe")" = "the older installer" ]
  check "$folder: nothing else is left" only_output
done
unset expect_failure

echo "signing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
