#!/usr/bin/env bash
# The installer loads GTK only to show windows: a --silent run (even with a
# display) and a console run (no display named) of the default installer map
# no GTK library, as the dynamic loader's own record of the libraries it
# loads shows (LD_DEBUG=libs); with a display the window code is loaded
# from memory, the host-missing dialog shows, and nothing is left in the
# temporary folder; where the module cannot be loaded, the terminal asks.
source "$(dirname "$0")/lib.sh"
start_x
make_sandbox nohost

# Runs the installer with the loader's record in $work/ld.$1.<pid>; the
# remaining arguments are env options (-u NAME).
traced=()
run_traced() {
  local name=$1
  shift
  rm -f "$work/ld.$name".*
  traced=(env "$@" LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld.$name")
}
loaded() {
  cat "$work/ld.$1".* 2>/dev/null | grep -E 'calling init: .*libgtk-3\.so' || true
}

# Silent, with the display named: one line, and no GTK.
run_traced silent
start_app "${traced[@]}" "$setup" --silent
wait_exit
expect_eq "$exit_status" 2 "exit status of the silent run without a host"
grep -q "TOVIK" "$work/output" || fail "the silent run said nothing: $(cat "$work/output")"
ls "$work/ld.silent".* >/dev/null 2>&1 || fail "the loader wrote no record"
[ -z "$(loaded silent)" ] || fail "the silent run loaded GTK: $(loaded silent)"

# No display named: the console's dialog, and no GTK.
run_traced console -u DISPLAY -u WAYLAND_DISPLAY
start_app "${traced[@]}" "$setup"
wait_exit
expect_eq "$exit_status" 2 "exit status of the console run without a host"
grep -q "https://tovik.example/download/" "$work/output" ||
  fail "the console run showed no dialog: $(cat "$work/output")"
[ -z "$(loaded console)" ] || fail "the console run loaded GTK: $(loaded console)"

# With the display: the window, GTK loaded, and no file left behind.
run_traced window
start_app "${traced[@]}" "$setup"
wait_window host-missing
[ -n "$(loaded window)" ] || fail "the window showed without GTK in the loader's record"
xdotool key Return
wait_exit
expect_eq "$exit_status" 2 "exit status after Enter"
expect_eq "$(ls -A "$sandbox/tmp")" "" "files left in the temporary folder"
# No in-memory file for the module: one line says why, and the dialog is
# asked in the terminal, without GTK.
run_traced fallback
# (A sanitizer build wants its runtime first among the preloaded libraries.)
start_app "${traced[@]}" LD_PRELOAD="$build/tests/libno_memfd.so" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$setup"
wait_exit
expect_eq "$exit_status" 2 "exit status of the run that could not load the windows"
expect_eq "$(grep -c 'the windows cannot be shown' "$work/output")" 1 "lines on the windows"
grep -q "https://tovik.example/download/" "$work/output" ||
  fail "the run that could not load the windows asked nothing: $(cat "$work/output")"
[ -z "$(loaded fallback)" ] || fail "the run without the module loaded GTK: $(loaded fallback)"
echo PASS
