#!/usr/bin/env bash
# The real program under Xvfb: from the menu into a new game, E opens the
# recipes window and F the upgrades window, each photographed.
#   recipes_upgrades_shot_test.sh <tallowfern executable>
# Leaves recipes-window.png and upgrades-window.png beside the executable.
set -euo pipefail
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

startProgram "$1"
rm -f recipes-window.png upgrades-window.png

# A key held for a while: a slow frame would see a quick tap neither down nor up.
press() {
  xdotool keydown "$1"
  sleep 0.5
  xdotool keyup "$1"
  sleep 1
}

newGame

# Over the world, clear of where the windows open (the display is 1280x720).
xdotool mousemove 1240 400
sleep 0.3
press e
# The recipes window covers 0.8 of the display: 1024x576 at (128, 72).
shotUntil recipes-window.png titleAt recipes-window.png 640 81 || fail "no recipes window"
[ "$(colours recipes-window.png 1024x576+128+72)" -gt 30 ] || fail "the recipes window shows too little"

# E again over the world closes it; F opens the upgrades window.
press e
press f
# 0.3 by 0.6 of the display: 384x432 at (448, 144).
shotUntil upgrades-window.png titleAt upgrades-window.png 640 153 || fail "no upgrades window"
! titleAt upgrades-window.png 640 81 || fail "E left the recipes window open"
[ "$(colours upgrades-window.png 384x432+448+144)" -gt 20 ] || fail "the upgrades window shows too little"

stopProgram
echo "recipes and upgrades window test passed: $(pwd)/recipes-window.png $(pwd)/upgrades-window.png"
