#!/usr/bin/env bash
# tools/headless-run, the path ./run takes without a display, end to end with a short run:
# status 0, the values printed, the screenshot saved in build-run/ beside the program; a failing
# program gives a clear message and a non-zero status.  Arguments: the source folder and the
# program.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1
program=$2

# A checkout as ./run leaves it: the program in build-run/, where the screenshot goes too.
tree=$scratch/checkout
mkdir -p "$tree/build-run"
cp -r "$source_dir/tools" "$tree/"
ln -s "$program" "$tree/build-run/tamblor"
shot=$tree/build-run/tamblor-screenshot.png
status=0
env -u DISPLAY -u TAMBLOR_BINARY -u TAMBLOR_SCREENSHOT TAMBLOR_SECONDS=1 \
  "$tree/tools/headless-run" >"$scratch/out" 2>"$scratch/err" || status=$?
check "a good run exits 0, not $status" [ "$status" -eq 0 ]
check "nothing on standard error: $(cat "$scratch/err")" [ ! -s "$scratch/err" ]
check "it names the screenshot" grep -qxF "Screenshot: $shot" "$scratch/out"
report=$(grep '^Versuche ' "$scratch/out" || true)
if [[ $report =~ ^Versuche\ ([0-9]+),\ Treffer\ ([0-9]+),\ Wert\ für\ Pi\ +([0-9]+\.[0-9]{7})$ ]]; then
  trials=${BASH_REMATCH[1]} hits=${BASH_REMATCH[2]} estimate=${BASH_REMATCH[3]}
  check "trials were made: $report" [ "$trials" -gt 0 ]
  check "hits do not exceed trials: $report" [ "$hits" -le "$trials" ]
  check "the estimate is 4 * hits / trials: $report" \
    awk -v h="$hits" -v t="$trials" -v e="$estimate" 'BEGIN { d = 4 * h / t - e; exit !(d < 1e-6 && d > -1e-6) }'
else
  fail "no report of the values in: $(cat "$scratch/out")"
fi
if [ -f "$shot" ]; then
  read -r format width height < <(identify -format '%m %w %h\n' "$shot")
  check "the screenshot is a PNG, not $format" [ "$format" = PNG ]
  # The window with its frame: the client area is 358 x 239 below a 20 pixel menu bar.
  check "the screenshot is the framed window, not $width x $height" \
    between "$width" 358 400 && check "the screenshot is the framed window, not $width x $height" \
    between "$height" 259 320
  colours=$(convert "$shot" -format %c histogram:info:-)
  for colour in C0C0C0 FFFFFF 000000 0000FF 008080; do
    check "the screenshot shows #$colour (disc, background, marks)" grep -q "#$colour" <<<"$colours"
  done
else
  fail "no screenshot at $shot"
fi

# A program that fails at once.
status=0
env -u DISPLAY TAMBLOR_BINARY=/bin/false TAMBLOR_SECONDS=1 TAMBLOR_SCREENSHOT="$scratch/none.png" \
  "$source_dir/tools/headless-run" >"$scratch/out" 2>"$scratch/err" || status=$?
check "a failed run exits non-zero" [ "$status" -ne 0 ]
check "a failed run says why: $(cat "$scratch/err")" \
  grep -q "^run: the program ended before its window appeared with status 1$" "$scratch/err"
check "a failed run prints no values" [ ! -s "$scratch/out" ]
check "a failed run saves no screenshot" [ ! -e "$scratch/none.png" ]
finish
