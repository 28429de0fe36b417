# Shared by the end-to-end scripts: counts of checks and the helpers that
# make them. Sourced, never run.
passed=0 failed=0

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}
# contains FILE TEXT: FILE holds TEXT as it stands.
contains() { grep -qF -- "$2" "$1"; }
# lines FILE PATTERN: how many lines of FILE match (0 when there is no FILE).
lines() { [ -f "$1" ] && grep -c -- "$2" "$1" || echo 0; }
# wait_until COMMAND...: runs COMMAND every 0.1 s until it succeeds, for up
# to 10 s; false when it never did.
wait_until() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# start_display: an Xvfb of its own on the first free display from :90 (pid in
# xvfb_pid, for the script's cleanup), as DISPLAY; exits 77 (skipped) when
# there is no Xvfb or no free display.
start_display() {
  command -v Xvfb >/dev/null || { echo "no Xvfb" >&2; exit 77; }
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -noreset -nolisten tcp -screen 0 800x600x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    export DISPLAY=":$n"
    return
  done
  echo "no free display" >&2
  exit 77
}

# upgrade_source VERSION: the add-on "Clock" of the upgrade tests in
# $sandbox/src-VERSION/Clock. 1.1 drops old.txt and the folder skins/, changes
# main.txt and the default settings, and adds new.txt.
upgrade_source() {
  local src="$sandbox/src-$1/Clock"
  mkdir -p "$src"
  printf 'main %s\n' "$1" >"$src/main.txt"
  printf 'same in both\n' >"$src/keep.txt"
  printf '[clock]\ncolour=%s\n' "$1" >"$src/settings.ini"
  if [ "$1" = 1.0 ]; then
    printf 'only in 1.0\n' >"$src/old.txt"
    mkdir -p "$src/skins/dark"
    printf 'skin\n' >"$src/skins/dark/face.txt"
  else
    printf 'only in 1.1\n' >"$src/new.txt"
  fi
}
