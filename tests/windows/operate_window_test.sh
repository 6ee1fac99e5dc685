#!/usr/bin/env bash
# The real program under Xvfb: a save with a washer and a control panel is
# continued; a click on the washer opens its operate window, where a recipe
# is picked; a click on the panel opens its tabs, where a bundled script is
# chosen, a field changed and committed. Each step is photographed.
#   operate_window_test.sh <tallowfern executable>
# Leaves operate-*.png beside the executable.
set -euo pipefail
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

dir="$(cd "$(dirname "$1")" && pwd)"
"$dir/operate-save" || { echo "FAIL: operate-save wrote no save"; exit 1; }
startProgram "$1"
rm -f operate-*.png

# A click, then time for a frame to act on it.
click() {
  clickAt "$1" "$2"
  sleep 1
}
shot() { import -window root "operate-$1.png"; }
# How many pixels of a region differ between two screenshots.
changed() { compare -metric AE -crop "$3" "operate-$1.png" "operate-$2.png" null: 2>&1 || true; }

waitFor "Flow::MainMenu"
sleep 1
click 640 325
waitFor "Flow::Playing"
sleep 1

# Zoom right in on the hub (16 world units across the 720 pixels).
xdotool mousemove 640 600
for _ in $(seq 1 6); do
  xdotool click --repeat 10 --delay 30 4
  sleep 0.3
done
# The zoom eases in over several frames.
sleep 3
shot world

# The washer stands 10.5 units left of the hub's centre.
click 167 382
shot crafter
click 640 262
# Off the buttons, so the chosen one shows in the active colour, not hovered.
xdotool mousemove 640 500
sleep 0.7
shot recipe
[ "$(changed crafter recipe 384x432+448+144)" -gt 200 ] || fail "picking a recipe changed nothing in the window"

# A key held for a while: a slow frame would see a quick tap neither down nor up.
xdotool keydown Escape
sleep 0.5
xdotool keyup Escape
sleep 1
# The panel stands 9.5 units right of it.
click 1067 382
shot panel
# "Tower limit", the last of the bundled scripts.
click 540 307
shot script
[ "$(changed panel script 384x432+448+144)" -gt 200 ] || fail "choosing a script changed nothing in the window"
# The step button "+" of its "Cars" field, then Commit below the fields.
click 750 243
shot field
[ "$(changed script field 384x432+448+144)" -gt 20 ] || fail "the field did not change"
click 668 300
xdotool mousemove 640 560
sleep 0.7
shot commit
[ "$(changed field commit 384x432+448+144)" -gt 50 ] || fail "Commit changed nothing in the window"

stopProgram
echo "operate window test passed: $(pwd)/operate-*.png"
