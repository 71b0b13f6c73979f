#!/usr/bin/env bash
# On a display that cannot show the program's colours (8-bit PseudoColor) the program says so in
# one line on standard error, prints nothing else and exits with status 1 at once.
# Arguments: the project's folder, the program.
set -uo pipefail
project=$1 program=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$project/tools/with-display" --desktop none --depth 8 \
  timeout 10 "$program" >"$scratch/out" 2>"$scratch/err"
status=$?
fail=0
[ "$status" -eq 1 ] || { echo "exit status $status, not 1"; fail=1; }
[ ! -s "$scratch/out" ] || { echo "printed on standard output:"; cat "$scratch/out"; fail=1; }
[ "$(wc -l <"$scratch/err")" -eq 1 ] || { echo "not one line on standard error:"; fail=1; }
grep -q 'PseudoColor.*TrueColor of 15 bits' "$scratch/err" || { echo "names no lack:"; fail=1; }
[ "$fail" -eq 0 ] || cat "$scratch/err"
exit "$fail"
