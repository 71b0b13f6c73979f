#!/usr/bin/env bash
# Where the display cannot be used as it is, the program says so in one line of its own: no
# display named, a server that refuses the connection (Xlib's own message kept back), no fonts
# (FLTK's fault), a screen smaller than the window (and it goes on running).
# Arguments: the project's folder, the program.  Runs on a private display of its own.
set -uo pipefail
project=$1 program=$2
if [ -z "${TAMBLOR_DESKTOP:-}" ]; then
  exec "$project/tools/with-display" --desktop none "$0" "$@"
fi
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

lines() { wc -l <"$scratch/err"; }
one_line() { [ "$(lines)" -eq 1 ] && [ ! -s "$scratch/out" ]; }
says() { grep -q "$1" "$scratch/err"; }

env -u DISPLAY timeout 10 "$program" >"$scratch/out" 2>"$scratch/err"
check "without DISPLAY it exits with 1" [ $? -eq 1 ]
check "... in one line" one_line
check "... that says no display is set" says '^tamblor: cannot open display: DISPLAY is not set$'

XAUTHORITY=/nonexistent timeout 10 "$program" >"$scratch/out" 2>"$scratch/err"
check "refused by the server it exits with 1" [ $? -eq 1 ]
check "... in one line" one_line
check "... that names the display and the refusal" says "^tamblor: cannot open display \"$DISPLAY\": ."

# A configuration of fontconfig that names no fonts.
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$scratch/fonts.conf"
FONTCONFIG_FILE=$scratch/fonts.conf timeout 10 "$program" >"$scratch/out" 2>"$scratch/err"
check "without fonts it exits with 1" [ $? -eq 1 ]
check "... in one line" one_line
check "... of its own about the fonts" says '^tamblor: .*fonts'

# xrandr reports BadValue for the output that no longer fits, yet the screen changes.
xrandr --fb 200x150 >/dev/null 2>&1
"$program" >"$scratch/out" 2>"$scratch/err" &
pid=$!
for _ in $(seq 100); do [ -s "$scratch/err" ] && break; sleep 0.1; done
sleep 1
check "on a 200 x 150 screen it goes on running" kill -0 "$pid"
check "... and says so in one line" one_line
check "... that gives both sizes" says 'screen (200 x 150) is smaller than the window (358 x 2[0-9]*)'
kill -TERM "$pid" 2>/dev/null
wait "$pid"
check "... and SIGTERM ends it" [ $? -eq 143 ]
finish
