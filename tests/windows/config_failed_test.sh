#!/usr/bin/env bash
# The real program under Xvfb at 1280 x 720, where "config.json" cannot be
# written (a folder stands where its temporary file goes): "Music" unticked
# on the settings window's "Sound" tab, above its twelve tracks, shows the
# red failure line above the tab bar, whole inside the window, without
# scrolling.
#   config_failed_test.sh <tallowfern executable>
# Leaves config-failed.png beside the executable.
set -euo pipefail
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

saves="$XDG_DATA_HOME/quillmarsh/tallowfern"
mkdir -p "$saves/config.json.tmp"
startProgram "$1"
rm -f config-failed.png config-open.png

newGame
# The menu, then its "Config" row (fourth in the tutorial).
clickAt 1240 14
sleep 1.5
clickAt 1240 82
# The window is 0.3 of the display each way: 384x216 at (448, 252).
shotUntil config-open.png titleAt config-open.png 640 261 || fail "no settings window"
hasRed config-open.png 384x216+448+252 && fail "a failure line before any change"
# "Music", the first box of the "Sound" tab.
clickAt 466 303
for _ in $(seq 1 80); do grep -q "could not write" "$work/err" && break; sleep 0.25; done
grep -q "could not write" "$work/err" || fail "unticking Music wrote nothing"
shotUntil config-failed.png hasRed config-failed.png 384x216+448+252 || fail "no failure line in the window"
line="$(redBox config-failed.png 384x216+448+252)"
read -r w h x y <<<"$line"
# Whole inside the window, below its title bar, and wide enough to be the
# whole text (two wrapped lines at this width).
[ "$x" -ge 448 ] && [ $((x + w)) -le 832 ] && [ "$y" -ge 272 ] && [ $((y + h)) -le 468 ] ||
  fail "the line is not inside the window: $line"
[ "$w" -ge 250 ] || fail "the line is cut short: $line"
# At the window's top, over the tab bar (which starts some 50 pixels below
# the window's top edge with the line above it), not below the tracks.
[ $((y + h)) -le 305 ] || fail "the line is not at the window's top: $line"
rm -f config-open.png

stopProgram
echo "config failure test passed: line $line, $(pwd)/config-failed.png"
