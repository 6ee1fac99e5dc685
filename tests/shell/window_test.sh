#!/usr/bin/env bash
# The real program under Xvfb: it starts, draws its menu, takes SIGTERM and
# exits 0 with its start lines and without a GUI settings file.
#   window_test.sh <tallowfern executable>
set -euo pipefail
exe="$1"
dir="$(dirname "$exe")"
shot="$dir/window-test.png"
. "$(dirname "$0")/../xvfb-env.sh"

cd "$dir"
rm -f imgui.ini "$shot"
./"$(basename "$exe")" >"$work/out" 2>"$work/err" &
pid=$!

fail() {
  echo "FAIL: $*"
  echo "--- stdout"; cat "$work/out"
  echo "--- stderr"; tail -40 "$work/err"
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

# The menu is drawn once the start-up jobs are done.
for _ in $(seq 1 480); do
  grep -q "Flow::MainMenu" "$work/out" && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early"
  sleep 0.25
done
grep -q "Flow::MainMenu" "$work/out" || fail "no main menu within two minutes"
sleep 1

import -window root "$shot"
colours=$(convert "$shot" -format "%k" info:)
[ "$colours" -gt 2 ] || fail "the screenshot is blank ($colours colours)"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"

head -1 "$work/out" | grep -q '^installed "' || fail "no installed line first"
sed -n 2p "$work/out" | grep -q "^mounted \"$XDG_DATA_HOME/quillmarsh/tallowfern/\"$" || fail "no mounted line second"
sed -n 3p "$work/out" | grep -qE '^[0-9]+$' || fail "no performance-counter frequency third"
grep -q "^tallowfern A250527$" "$work/out" || fail "no version line"
grep -q "musicLoad error" "$work/out" && fail "a music track did not load"
grep -q "soundLoad error" "$work/out" && fail "the goal sound did not load"
[ ! -e imgui.ini ] || fail "imgui.ini was written"
echo "window test passed: $colours colours in $shot"
