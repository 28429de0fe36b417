# Shared by the GUI test scripts: a private X server, a sandbox for the
# installer, and waiting for windows. Source it with the build folder as $1.
# A test exits 0 when it passes, 77 (skipped) when no X server can be
# started, anything else when it fails.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
harness="$build/tests/gtk_harness"
probe="$build/tests/x_probe"
setup="$build/tools/tovik-setup"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-gui.XXXXXX")
own_pids=()

cleanup() {
  local pid i
  # A stand-in host started by the installer runs on its own: it is asked to end.
  if [ -x "$work/sandbox/host/tovik" ]; then
    stop_host "$work/sandbox/host"
  fi
  for pid in "${own_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${own_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts Xvfb on a display number that it picks itself among the free ones.
start_x() {
  if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: skipped" >&2
    exit 77
  fi
  command -v xdotool >/dev/null || fail "xdotool is not installed"
  : > "$work/display"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -noreset -nolisten tcp 9>"$work/display" \
    2>"$work/xvfb.log" &
  own_pids+=($!)
  local i
  for i in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    cat "$work/xvfb.log" >&2
    echo "Xvfb did not start: skipped" >&2
    exit 77
  fi
  export DISPLAY=":$(head -n1 "$work/display")" GDK_BACKEND=x11 NO_AT_BRIDGE=1
  unset WAYLAND_DISPLAY GTK_THEME GDK_SCALE GDK_DPI_SCALE
  # The arrow over the desktop, as a desktop shows it.
  "$probe" root-arrow
}

# Ends the stand-in host of a host folder through its quit file, and waits
# until every host that started there has gone, so that the next test finds
# the host's mutex (the user's own, wherever the environment points) free.
stop_host() {
  touch "$1/quit"
  local pid i
  for pid in $(awk '$2 == "started" { print $1 }' "$1/starts.log" 2>/dev/null); do
    for i in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || continue 2
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -f "$1/quit"
}

# A host folder registered through a private config folder, a private
# temporary folder, and a stand-in browser that records the addresses it is
# asked to open in $opened.
make_sandbox() {
  local with_host=${1:-host}
  sandbox="$work/sandbox"
  mkdir -p "$sandbox/config/TOVIK" "$sandbox/tmp" "$sandbox/host" "$sandbox/bin"
  [ "$with_host" = host ] && printf '%s' "$sandbox/host" >"$sandbox/config/TOVIK/path"
  opened="$sandbox/opened"
  : > "$opened"
  cat >"$sandbox/bin/xdg-open" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$1" >>"$TOVIK_TEST_OPENED"
SCRIPT
  chmod +x "$sandbox/bin/xdg-open"
  export XDG_CONFIG_HOME="$sandbox/config" TMPDIR="$sandbox/tmp" TOVIK_TEST_OPENED="$opened" \
    PATH="$sandbox/bin:$PATH"
}

# Starts a program in the background: its pid in $app, its output in
# $work/output.
start_app() {
  "$@" >"$work/output" 2>&1 </dev/null &
  app=$!
  own_pids+=($app)
}

# True while the program started last runs.
app_running() {
  kill -0 "$app" 2>/dev/null
}

# Waits for the program to end; its exit status in $exit_status.
wait_exit() {
  local i
  for i in $(seq 200); do
    if ! app_running; then
      exit_status=0
      wait "$app" || exit_status=$?
      return
    fi
    sleep 0.05
  done
  fail "the program did not end; output: $(cat "$work/output")"
}

# The visible window with role $1 (install, host-missing, message-box), once
# it is mapped and has the keyboard focus; its id in $window and its
# geometry in $X $Y $WIDTH $HEIGHT.
wait_window() {
  local role=$1 i w
  window=
  for i in $(seq 200); do
    for w in $(xdotool search --onlyvisible --classname '^tovik-setup$' 2>/dev/null || true); do
      if xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$role\""; then
        window=$w
      fi
    done
    if [ -n "$window" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; then
      # xwininfo rather than xdotool, which adds the frame to the position.
      eval "$(xwininfo -id "$window" | awk '
        /Absolute upper-left X:/ { print "X=" $4 }
        /Absolute upper-left Y:/ { print "Y=" $4 }
        /^ *Width:/ { print "WIDTH=" $2 }
        /^ *Height:/ { print "HEIGHT=" $2 }')"
      return
    fi
    app_running || fail "the program ended before a $role window showed: $(cat "$work/output")"
    sleep 0.05
  done
  fail "no focused $role window"
}

# True while window $1 is still on the screen.
window_shown() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Waits until file $1 has $2 lines.
wait_lines() {
  local i
  for i in $(seq 100); do
    [ "$(wc -l <"$1")" -ge "$2" ] && return
    sleep 0.05
  done
  fail "$1 has $(wc -l <"$1") lines, not $2"
}

expect_eq() {
  [ "$1" = "$2" ] || fail "$3: got '$1', expected '$2'"
}
