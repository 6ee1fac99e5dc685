#!/usr/bin/env bash
# The build input in the real program under Xvfb, driven by xdotool: from a
# save with one belt beside the hub, a click on the build bar's belt picks it, a drag
# with the left button lays a line of belts, Escape drops the plan, R turns
# one belt of the line, and a box dragged over the line and Delete remove it.
# Each step is photographed and compared with the one before where it acts.
#   build_input_test.sh <tallowfern executable>
# Leaves build-input-{before,line,turned,selected,deleted}.png beside it.
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

cd "$dir"
./build-save >"$work/save.out" 2>&1 || { cat "$work/save.out"; echo "FAIL: no save written"; exit 1; }
startProgram "$dir/$(basename "$1")"

# At the smallest zoom (16 units over 720 pixels) the world point (x, y) is
# at the pixel (640 + 45x, 360 + 45y): the camera stays on the hub.
px() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%d %d", 640 + 45 * x, 360 + 45 * y }'; }
# The region WxH+X+Y of the cells from (x0, y0) to (x1, y1), cell centres,
# grown by m pixels on each side (default -4: less the edges, where the
# neighbours' outlines may reach).
cells() {
  awk -v x0="$1" -v y0="$2" -v x1="$3" -v y1="$4" -v m="${5:--4}" \
    'BEGIN { printf "%dx%d+%d+%d", 45 * (x1 - x0 + 1) + 2 * m, 45 * (y1 - y0 + 1) + 2 * m, 640 + 45 * (x0 - 0.5) - m, 360 + 45 * (y0 - 0.5) - m }'
}

shot() { import -window root "build-input-$1.png"; }
# Pixels that differ clearly between two shots inside a region.
changed() {
  { compare -metric AE -fuzz 8% "build-input-$1.png[$3]" "build-input-$2.png[$3]" null: 2>&1 || true; } |
    awk '{ printf "%d", $1 }'
}
# Photographs as name until the region differs from the shot ref in more
# than n pixels, for at most s seconds; whether it did.
changes() {
  local ref="$1" name="$2" region="$3" n="$4" until=$((SECONDS + $5))
  while [ $SECONDS -lt $until ]; do
    shot "$name"
    [ "$(changed "$ref" "$name" "$region")" -gt "$n" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.2
  done
  return 1
}
# As changes, failing with the message after a minute and a half.
awaitChange() {
  changes "$1" "$2" "$3" "$4" 90 || fail "$5"
}
# Photographs as name until two shots in a row are the same round the
# cells the test works on: the zoom has eased and the last action has shown.
settle() {
  shot "$1"
  local until=$((SECONDS + 30))
  while [ $SECONDS -lt $until ]; do
    sleep 0.3
    cp "build-input-$1.png" "build-input-previous.png"
    shot "$1"
    [ "$(changed previous "$1" "$area")" -eq 0 ] && { rm -f build-input-previous.png; return 0; }
  done
  fail "the screen never came to rest for $1"
}
# Keys act on release: the key is held long enough for a frame to see it
# down, even a slow frame under the sanitizers, and the next action waits
# for a frame to see it up.
hold=1
press() {
  xdotool keydown "$1"
  sleep $hold
  xdotool keyup "$1"
  sleep $hold
}
to() { xdotool mousemove $(px "$1" "$2"); }
# Somewhere on empty ground, away from every cell the test looks at.
away() { xdotool mousemove 640 60; }

area="$(cells 5.5 0.5 14.5 8.5)"

waitFor "Flow::MainMenu"
sleep 1
# "Continue", the third row of the menu with a save.
clickAt 640 325
waitFor "Flow::Playing"
# Zoom all the way in round the hub.
away
for _ in $(seq 1 70); do
  xdotool click 4
done
settle before

# The saved belt at (9.5, 2.5); the line's cells at y = 5.5, x = 7.5 to 12.5.
belt="$(cells 9.5 2.5 9.5 2.5)"
line="$(cells 7.5 5.5 12.5 5.5)"

# Over the belt its hover outline shows: the frame sees the pointer there.
to 9.5 2.5
awaitChange before hover "$(cells 9.5 2.5 9.5 2.5 8)" 100 "no hover outline over the saved belt"

# The build bar: a new moon unlocks five buildings, one cell each (about 41
# pixels with the gap), centred along the bottom edge; the belt is second.
# With the belt in hand its preview follows the pointer; a click that a
# slow frame did not take is made again.
picked=""
for _ in 1 2 3 4; do
  clickAt 599 697
  sleep $hold
  to 7.5 5.5
  changes before pick "$(cells 7.5 5.5 7.5 5.5)" 100 30 && { picked=1; break; }
done
[ -n "$picked" ] || fail "no belt preview under the pointer after picking the belt"

# Left held over each cell in turn: the plan's preview shows under the
# pointer in the frame that placed the belt there.
xdotool mousedown 1
for x in 7.5 8.5 9.5 10.5 11.5 12.5; do
  to $x 5.5
  awaitChange before drag "$(cells $x 5.5 $x 5.5)" 100 "no belt or preview under the pointer at x = $x"
done
xdotool mouseup 1
sleep $hold
press Escape
away
settle line
[ "$(changed before line "$line")" -gt 3000 ] || fail "no belt line where the mouse dragged"
for x in 7.5 8.5 9.5 10.5 11.5 12.5; do
  [ "$(changed before line "$(cells $x 5.5 $x 5.5)")" -gt 300 ] || fail "no belt at x = $x"
done
[ "$(changed before line "$(cells 7.5 6.5 12.5 6.5)")" -lt 100 ] || fail "the row below the line changed"

# R over the belt at x = 9.5 turns it to face its left neighbour, which it
# then joins; the belts to its right stay as they were.
to 9.5 5.5
awaitChange line hover "$(cells 9.5 5.5 9.5 5.5 8)" 100 "no hover outline over the line"
press r
away
# A slow frame may show the turn only after the screen looked at rest, so the
# test waits for the turn itself before it lets the screen settle.
awaitChange line turned "$(cells 8.5 5.5 9.5 5.5 0)" 100 "the belt under the pointer did not turn"
settle turned
[ "$(changed line turned "$(cells 10.5 5.5 12.5 5.5 0)")" -lt 50 ] || fail "a belt right of the pointer turned"

# A box from empty ground below the line to above it: the selection's
# outlines show.
to 13.5 6.8
sleep 0.3
xdotool mousedown 1
for p in "12.5 6.5" "10 5" "7 4.3"; do
  to $p
  sleep 0.3
done
awaitChange turned selecting "$line" 300 "no box over the line"
xdotool mouseup 1
# The box's top edge goes when the release has taken the selection; only
# then may the pointer leave.
awaitChange selecting selected "280x9+960+549" 100 "the box stayed after the release"
away
settle selected
[ "$(changed turned selected "$line")" -gt 300 ] || fail "the selected line is not outlined"

press Delete
awaitChange line deleted "$line" 3000 "the selected line is still there"
settle deleted
[ "$(changed before deleted "$line")" -lt 300 ] || fail "the ground under the deleted line differs from before"
[ "$(changed before deleted "$belt")" -lt 100 ] || fail "the saved belt outside the box went too"

stopProgram
echo "build input test passed: $dir/build-input-*.png"
