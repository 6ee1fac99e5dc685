#!/usr/bin/env bash
# The real program under Xvfb: a new game zoomed in on the hub, the menu
# opened from its top-right button and the pointer resting on the hub, so
# the picture shows the open menu, the build bar and the hub's tooltip.
#   hud_shot_test.sh <tallowfern executable>
# Leaves hud-menu-tip.png beside the executable.
set -euo pipefail
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

startProgram "$1"
rm -f hud-menu-tip.png

# A click, then time for a frame to act on it.
click() {
  clickAt "$1" "$2"
  sleep 0.5
}

newGame

# Zoom in on the hub at the centre of the display (1280x720) until the
# build bar shows.
xdotool mousemove 640 360
sleep 0.3
for _ in $(seq 1 12); do
  xdotool click 4
  sleep 0.15
done
sleep 1.5

# The menu's button sits in the top-right corner.
click 1240 14
# Rest on the hub; small moves so the frame sees the pointer there. A loaded
# machine draws slowly, so the picture is taken again until the tip shows.
for i in $(seq 1 20); do
  xdotool mousemove "$((638 + i % 2 * 2))" 360
  sleep 0.5
  import -window root hud-menu-tip.png
  [ "$(colours hud-menu-tip.png 120x120+650+370)" -gt 12 ] && break
done

# The open menu: nine icon rows down the right edge.
[ "$(colours hud-menu-tip.png 110x200+1160+5)" -gt 20 ] || fail "the menu did not open"
# The hub's tooltip beside the pointer.
[ "$(colours hud-menu-tip.png 120x120+650+370)" -gt 12 ] || fail "no tooltip beside the pointer"
# The build bar at the bottom centre.
[ "$(colours hud-menu-tip.png 400x40+440+675)" -gt 12 ] || fail "no build bar"

stopProgram
echo "heads-up display test passed: $(pwd)/hud-menu-tip.png"
