#!/usr/bin/env bash
# Where the main window first shows, on displays of private Xvfb servers without a window
# manager (so the window lies exactly where the program puts it): centred on the X screen it is
# shown on, of two; and with several monitors on one screen, centred on the monitor holding the
# pointer, or on the primary one when the pointer is on none.  Argument: the program.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
program=$1
export LC_ALL=C
# The window with its menu bar: the client area is 358 x 239 below a bar of 20.
width=358 height=259

pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  chmod -R u+w "$scratch" 2>/dev/null
  rm -rf "$scratch"
}
trap stop_all EXIT

# start_x SIZE...: starts Xvfb with a screen of each size (WxHxD) and sets $display to its name.
start_x() {
  local screens=() size
  for size; do screens+=(-screen "$((${#screens[@]} / 2))" "$size"); done
  : >"$scratch/displayfd"
  Xvfb -displayfd 3 -noreset -nolisten tcp "${screens[@]}" 3>"$scratch/displayfd" \
    >"$scratch/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$scratch/displayfd" ] && break
    sleep 0.05
  done
  display=:$(head -n1 "$scratch/displayfd")
  [ "$display" != : ] || { cat "$scratch/xvfb.log" >&2; exit 1; }
}

# placed DISPLAY X Y: starts the program on DISPLAY and checks that its window's top-left
# corner lies at X, Y.
placed() {
  local where=$1 x=$2 y=$3 pid window='' geometry
  DISPLAY=$where "$program" >/dev/null &
  pid=$!
  for _ in $(seq 100); do
    window=$(xwininfo -display "$where" -root -tree 2>/dev/null |
      sed -n 's/^ *\(0x[0-9a-f]*\) "Tamblor": .*/\1/p' | head -n1)
    [ -n "$window" ] && break
    sleep 0.05
  done
  if [ -z "$window" ]; then
    kill "$pid" 2>/dev/null || true
    fail "no window on $where"
    return
  fi
  geometry=$(xwininfo -display "$where" -id "$window")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  local at
  at="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry"),$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")"
  [ "$at" = "$x,$y" ] || fail "on $where the window lies at $at, not $x,$y"
}

# Two X screens of different sizes.
start_x 1024x768x24 640x480x24
placed "$display.0" $(((1024 - width) / 2)) $(((768 - height) / 2))
placed "$display.1" $(((640 - width) / 2)) $(((480 - height) / 2))

# One screen, two monitors side by side.
start_x 1600x900x24
xrandr --display "$display" --setmonitor left 800/200x900/100+0+0 screen >/dev/null
xrandr --display "$display" --setmonitor right 800/200x900/100+800+0 none >/dev/null
DISPLAY=$display xdotool mousemove 1200 100
placed "$display" $((800 + (800 - width) / 2)) $(((900 - height) / 2))
DISPLAY=$display xdotool mousemove 100 800
placed "$display" $(((800 - width) / 2)) $(((900 - height) / 2))

# Two monitors that leave parts of the screen uncovered, the second primary; the pointer on
# neither.
xrandr --display "$display" --delmonitor left >/dev/null
xrandr --display "$display" --delmonitor right >/dev/null
xrandr --display "$display" --setmonitor top 800/200x450/100+0+0 screen >/dev/null
xrandr --display "$display" --setmonitor '*bottom' 800/200x450/100+800+450 none >/dev/null
DISPLAY=$display xdotool mousemove 100 800
placed "$display" $((800 + (800 - width) / 2)) $((450 + (450 - height) / 2))
finish
