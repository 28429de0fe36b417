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
