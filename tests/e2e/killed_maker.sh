#!/usr/bin/env bash
# tovik-mkinstaller and tovik-pack create killed part way leave no file behind
# once they have run again: each is killed at one call of each kind that
# changes a file (the first, a middle and the last write, the sync, the
# rename), then run again to the same output; the output folder then holds
# that output and nothing else, and it is the one a run that was never
# killed makes.
# Skips (77) without strace.
#
# usage: killed_maker.sh MKINSTALLER STUB PACK
set -uo pipefail
mkinstaller=$(realpath "$1") stub=$(realpath "$2") pack=$(realpath "$3")
command -v strace >/dev/null || { echo "no strace" >&2; exit 77; }
# LeakSanitizer cannot work under ptrace: in a sanitizer build it would end
# every traced program with a fatal error of its own instead of a leak check.
# ASan and UBSan stay on; elsewhere the setting is not read.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-killed-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p src/G/sub out tmp
# The temporary folder is watched too: nothing may be left there either.
export TMPDIR=$work/tmp
# Enough data for many writes of the archive and of the installer.
for i in 1 2 3; do head -c $((3 * 1024 * 1024)) /dev/urandom > "src/G/sub/f$i.bin"; done
echo '<p>hi</p>' > src/G/index.html
guid='{0C0FFEE0-1234-4321-ABCD-00000000CAFE}'

failed=0
fail() { echo "FAILED: $*" >&2; failed=$((failed + 1)); }

# The runs, each writing out/$1 (its only argument).
make_installer() { "$mkinstaller" src/G --title T --guid "$guid" --stub "$stub" -o "out/$1"; }
make_archive() { "$pack" create src/G -o "out/$1"; }

for tool in make_installer make_archive; do
  rm -rf out && mkdir out
  $tool reference >/dev/null 2>&1 || { fail "$tool: a run that is not killed fails"; continue; }
  # Each kill point: a call and its count among the calls of that name.
  writes=$(strace -f -e trace=write -o "$work/trace.txt" bash -c "$(declare -f $tool);
             mkinstaller=$mkinstaller stub=$stub pack=$pack guid='$guid' $tool counted" \
             >/dev/null 2>&1; grep -c '^[0-9]* *write(' "$work/trace.txt")
  rm -f out/counted
  [ "$writes" -gt 4 ] || { fail "$tool: only $writes writes, too few to kill between"; continue; }
  for point in write:1 write:$((writes / 2)) write:$writes fsync:1 rename:1; do
    name=${point%%:*} when=${point##*:}
    { strace -f -o /dev/null -e trace="$name" -e inject="$name":signal=KILL:when="$when" \
        bash -c "$(declare -f $tool); mkinstaller=$mkinstaller stub=$stub pack=$pack \
                 guid='$guid' $tool made" >/dev/null 2>&1; } 2>/dev/null
    $tool made >/dev/null 2>&1 || fail "$tool: the run after a kill at $point fails"
    left=$(ls -A out | grep -v -x -e reference -e made)
    [ -z "$left" ] || fail "$tool: after a kill at $point, left behind: $left"
    [ -z "$(ls -A tmp)" ] || fail "$tool: after a kill at $point, left in tmp: $(ls -A tmp)"
    cmp -s out/reference out/made || fail "$tool: after a kill at $point, a different output"
    rm -f out/made
  done
done
echo "killed maker: $failed failures"
[ "$failed" -eq 0 ]
