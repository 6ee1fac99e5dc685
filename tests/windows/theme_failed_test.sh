#!/usr/bin/env bash
# The real program under Xvfb at 1280 x 720, with no "theme.json" and none
# that can be written (a folder stands where its temporary file goes): F1's
# debug window, its "colors" tab and "save" show the red failure line below
# the button, wrapped and whole inside the window at the size it opens with.
#   theme_failed_test.sh <tallowfern executable>
# Leaves theme-failed.png beside the executable.
set -euo pipefail
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

saves="$XDG_DATA_HOME/quillmarsh/tallowfern"
mkdir -p "$saves/theme.json.tmp"
startProgram "$1"
rm -f theme-failed.png theme-open.png

newGame
# Held for a while: a slow frame would see a quick tap neither down nor up.
xdotool mousemove 900 600 keydown F1
sleep 0.5
xdotool keyup F1
sleep 1
# The debug window opens at (60, 60), 384 x 216; "colors" is its fifth tab.
shotUntil theme-open.png titleAt theme-open.png 250 68 || fail "no debug window"
for x in 236 242 248; do
  xdotool mousemove $x 92 mousedown 1
  sleep 0.3
  xdotool mouseup 1
  sleep 0.3
done
# The tab's "save" button, first in its body.
clickAt 77 110
for _ in $(seq 1 80); do grep -q "could not write" "$work/err" && break; sleep 0.25; done
grep -q "could not write .*theme.json" "$work/err" || fail "save wrote nothing"
[ -e "$saves/theme.json" ] && fail "a theme.json was written"
# The line's band: from below the button (which ends some 58 pixels below
# the window's top) to above the colour picker and its red hues, which the
# line pushes down.
band=376x60+64+119
# Until the line is drawn the picker's orange stands in the band, further
# right: the line begins at the window's left margin.
lineDrawn() {
  local box
  box="$(redBox "$1" "$band")"
  [ -n "$box" ] && [ "$(cut -d' ' -f3 <<<"$box")" -le 70 ]
}
shotUntil theme-failed.png lineDrawn theme-failed.png || fail "no failure line in the window"
line="$(redBox theme-failed.png "$band")"
read -r w h x y <<<"$line"
# Inside the window, wrapped onto two lines, wide enough to be the whole text.
[ "$x" -ge 60 ] && [ $((x + w)) -le 444 ] && [ $((y + h)) -le 276 ] || fail "the line is not inside the window: $line"
[ "$w" -ge 250 ] || fail "the line is cut short: $line"
# One line of its letters is some 13 pixels high.
[ "$h" -ge 17 ] || fail "the line is not wrapped: $line"
rm -f theme-open.png

stopProgram
echo "theme failure test passed: line $line, $(pwd)/theme-failed.png"
