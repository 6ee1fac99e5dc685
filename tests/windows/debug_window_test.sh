#!/usr/bin/env bash
# The real program under Xvfb: from the menu into the game, F1 opens the
# debug window (at (60, 60), a third of the display), and both timing plots
# are photographed with the read-out while they show the game's timings.
#   debug_window_test.sh <tallowfern executable>
# Leaves debug-render.png and debug-update.png beside the executable.
set -euo pipefail
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

startProgram "$1"
rm -f debug-render.png debug-update.png

newGame
# Held for a while: a slow frame would see a quick tap neither down nor up.
xdotool mousemove 900 600 keydown F1
sleep 0.5
xdotool keyup F1
sleep 1
# Hover the plot for the read-out.
xdotool mousemove 170 180
sleep 2
import -window root debug-render.png
[ "$(colours debug-render.png 380x210+60+60)" -gt 40 ] || fail "the render plot shows no lines"

# The "update" tab is the second tab, right of "render" under the title bar.
for x in 118 124 130; do
  xdotool mousemove $x 92 mousedown 1
  sleep 0.3
  xdotool mouseup 1
  sleep 0.3
done
xdotool mousemove 170 180
sleep 2
import -window root debug-update.png
[ "$(colours debug-update.png 380x210+60+60)" -gt 40 ] || fail "the update plot shows no lines"

stopProgram
echo "debug window test passed: $(pwd)/debug-render.png $(pwd)/debug-update.png"
