#!/usr/bin/env bash
# The real program under Xvfb: it starts, draws its menu, takes SIGTERM and
# exits 0 with its start lines and without a GUI settings file.
#   window_test.sh <tallowfern executable>
set -euo pipefail
exe="$1"
dir="$(dirname "$exe")"
shot="$dir/window-test.png"
source "$(dirname "$0")/../xvfb.sh" "$@"

source "$(dirname "$0")/../xvfb-program.sh"
startProgram "$exe"
rm -f "$shot"

# The menu is drawn once the start-up jobs are done.
waitFor "Flow::MainMenu"
sleep 1

import -window root "$shot"
colours=$(convert "$shot" -format "%k" info:)
[ "$colours" -gt 2 ] || fail "the screenshot is blank ($colours colours)"

stopProgram

head -1 "$work/out" | grep -q '^installed "' || fail "no installed line first"
sed -n 2p "$work/out" | grep -q "^mounted \"$XDG_DATA_HOME/quillmarsh/tallowfern/\"$" || fail "no mounted line second"
sed -n 3p "$work/out" | grep -qE '^[0-9]+$' || fail "no performance-counter frequency third"
grep -q "^tallowfern A250527$" "$work/out" || fail "no version line"
grep -q "musicLoad error" "$work/out" && fail "a music track did not load"
grep -q "soundLoad error" "$work/out" && fail "the goal sound did not load"
[ ! -e imgui.ini ] || fail "imgui.ini was written"
echo "window test passed: $colours colours in $shot"
