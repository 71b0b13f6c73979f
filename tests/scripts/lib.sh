# Sourced by the script tests: a scratch folder that goes at exit, and checks that say what
# failed.
# shellcheck shell=bash

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamblor-test.XXXXXX")
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# check DESCRIPTION COMMAND...: runs COMMAND and counts a failure when it fails, showing what
# the last command under test wrote to $scratch/out and $scratch/err.
check() {
  local what=$1 stream
  shift
  "$@" && return 0
  fail "$what"
  for stream in out err; do
    [ -s "$scratch/$stream" ] && sed -n "1,20s/^/  $stream: /p" "$scratch/$stream" >&2
  done
  return 0
}

# between N LOW HIGH: LOW <= N < HIGH.
between() { [ "$1" -ge "$2" ] && [ "$1" -lt "$3" ]; }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
