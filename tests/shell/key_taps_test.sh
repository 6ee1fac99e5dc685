#!/usr/bin/env bash
# Zero-length key taps in the real program under Xvfb while frames are slow:
# the save that taps-save writes makes every tick, and so every frame, take
# a while, and xdotool sends each burst of taps with no time between press
# and release, so that a whole burst falls between two frames. Every tap
# must act once, in order.
#   The speed keys: each burst ends with E or F, which opens the recipes or
#     the upgrades window; once it shows, every key before it has acted, and
#     the speed line above it shows the speed they left.
#   R, Q and Escape over the world: each burst ends with F5; the save it
#     writes, read back by taps-save, shows what the keys did.
#   key_taps_test.sh <tallowfern executable>
# Leaves key-taps-*.png beside it.
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

cd "$dir"
rm -f key-taps-*.png
mkdir -p "$XDG_DATA_HOME/quillmarsh/tallowfern"
# The wheel's zoom lands in one frame instead of easing over several.
echo '{"music": false, "zoomSmoothing": 1}' >"$XDG_DATA_HOME/quillmarsh/tallowfern/config.json"
# The save is written while the program starts; the menu offers Continue
# once it is there.
./taps-save write >"$work/save.out" 2>&1 &
writer=$!
startProgram "$dir/$(basename "$1")"

# At the smallest zoom (16 units over 720 pixels) the world point (x, y) is
# at the pixel (640 + 45x, 360 + 45y): the camera stays on the hub.
to() { xdotool mousemove $(awk -v x="$1" -v y="$2" 'BEGIN { printf "%d %d", 640 + 45 * x, 360 + 45 * y }'); }
shot() { import -window root "key-taps-$1.png"; }

# Taps the keys, each pressed and released at once. Taps are 3 ms apart,
# far less than a frame: SDL takes a release followed within 2 ms by a
# press of the same key for the system's key repeat.
taps() {
  local args=() k
  for k in "$@"; do args+=(keydown --delay 0 "$k" keyup --delay 0 "$k" sleep 0.003); done
  xdotool "${args[@]}"
}

# --- Speed keys, synchronised by the windows they end with.
# A window's title bar: blue where the world is grey. The recipes window's
# is at (640, 81), the upgrades window's at (640, 153).
titleAt() { [ "$(convert "key-taps-$1.png" -format "%[fx:int(255*(p{640,$2}.b-p{640,$2}.r))]" info:)" -gt 50 ]; }
recipesShown() { titleAt "$1" 81 && ! titleAt "$1" 153; }
upgradesShown() { titleAt "$1" 153 && ! titleAt "$1" 81; }
# The white core of the speed line's letters, whatever lies behind them.
speedText() {
  convert "key-taps-$1.png" -crop 240x28+520+0 +repage -colorspace gray -threshold 85% "$work/speed-$1.png"
}
same() { [ "$(compare -metric AE "$work/speed-$1.png" "$work/speed-$2.png" null: 2>&1 || true)" = 0 ]; }
# Taps the keys and then the window key, and photographs as name until the
# window shows; keeps the speed line.
speedBurst() {
  local name="$1" shown="$2" until=$((SECONDS + 120))
  shift 2
  taps "$@"
  while :; do
    shot "$name"
    "$shown" "$name" && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    [ $SECONDS -lt $until ] || fail "no window after the taps $*"
    sleep 0.5
  done
  speedText "$name"
}

wait "$writer" || { cat "$work/save.out"; fail "no save written"; }
waitFor "Flow::MainMenu"
sleep 1
# "Continue", the third row of the menu with a save.
clickAt 640 325
waitFor "Flow::Playing"
# Zoom all the way in round the hub, with the pointer over the world clear
# of where the windows open.
xdotool mousemove 1240 500
xdotool click --repeat 70 --delay 0 4

# 1 2 3 2 3, then 2; paused; 1 and 2 again, as lowering from paused gives
# 1. The last shows what the second showed, and the first differs from it,
# so the first burst left 3.
speedBurst three recipesShown equal KP_Add minus equal e
speedBurst two upgradesShown KP_Subtract f
speedBurst paused recipesShown Pause e
speedBurst two-again upgradesShown minus equal f
same two-again two || fail "minus and equal while paused did not give what keypad minus after the first burst gave"
! same three two || fail "keypad minus after the first burst left the speed as it was"
! same paused two && ! same paused three || fail "Pause did not pause"

# --- R, Q and Escape, read back from the saves F5 writes.
saves=0
# Taps the keys and F5, and waits for the saves of every F5 among them: the
# last is written once every key before it has acted.
burst() {
  local k
  for k in "$@" F5; do [ "$k" = F5 ] && saves=$((saves + 1)); done
  taps "$@" F5
  for _ in $(seq 1 480); do
    [ "$(grep -c '^save:' "$work/out" || true)" -ge "$saves" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.25
  done
  fail "no save $saves within two minutes after the taps $*"
}
# What stands at the point x y in the last save: "belt 90", "none".
at() { ./taps-save show "$1" "$2" | sed -n "s/^$1 $2 //p"; }
expect() { [ "$2" = "$3" ] || fail "$1: $2, not $3"; }
# A left click at a world point. A first F5 may be released in the frame
# that sees the button go up, and save before the click has acted; the
# second comes two frames later.
clickOn() {
  to "$1" "$2"
  xdotool click 1
  burst F5
}

# The test's belt at (9.5, -2.5) faces south (0); the cells below it are
# free. Escape closes every window, and R then turns the belt.
to 9.5 -2.5
burst Escape r r r
shot closed
! titleAt closed 81 && ! titleAt closed 153 || fail "a window stayed open after Escape"
expect "three R over the belt" "$(at 9.5 -2.5)" "belt 270"
# Q takes the belt into the hand with its direction; R R turn the plan.
burst q r r
clickOn 9.5 0.5
expect "the belt placed after Q R R" "$(at 9.5 0.5)" "belt 90"
shot placed
# Escape drops the plan, so R acts on the belt under the pointer: with the
# plan still in hand it would turn the plan instead.
to 9.5 -2.5
burst Escape r
expect "R after Escape over the belt" "$(at 9.5 -2.5)" "belt 0"
shot dropped

stopProgram
echo "key taps test passed: $dir/key-taps-*.png"
