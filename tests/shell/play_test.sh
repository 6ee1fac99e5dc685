#!/usr/bin/env bash
# The real program under Xvfb, driven by xdotool through a whole round:
# New reaches the playing screen, F5 writes the save, Exit goes back to the
# menu and Continue loads the save; a corrupt save shows the failure text and
# Restart? starts over, where SIGTERM ends it with status 0.
#   play_test.sh <tallowfern executable>
set -euo pipefail
exe="$1"
dir="$(cd "$(dirname "$exe")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
saves="$XDG_DATA_HOME/quillmarsh/tallowfern"
mkdir -p "$saves"
cd "$dir"

# Screen points of the widgets at 1280 x 720 (the menu panel is centred).
# The heads-up menu opens from its top-right button; in the tutorial
# "Exit" is its ninth row. The menu stays open across games.
new_button="640 324"        # second row of the menu without a save
continue_button="640 325"   # third row with one
menu_button="1240 14"       # the top-right corner of the playing screen
exit_button="1240 195"      # the open menu's last row
restart_button="30 54"      # below the log line, the failure text and its reason

pid=""
out=""
fail() {
  echo "FAIL: $*"
  [ -n "$out" ] && { echo "--- stdout"; cat "$out"; }
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

launch() {
  out="$work/$1.out"
  ./"$(basename "$exe")" >"$out" 2>"$work/$1.err" &
  pid=$!
}

# Whether the output holds the line n times within s seconds.
seen() {
  local line="$1" n="$2" until=$((SECONDS + $3))
  while [ $SECONDS -lt $until ]; do
    [ "$(grep -c -- "$line" "$out" || true)" -ge "$n" ] && { [ -n "${PLAY_TEST_TRACE:-}" ] && echo "$SECONDS s: $line x$n"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $line"
    sleep 0.25
  done
  return 1
}

# Whether the main menu has shown n times.
reached() { [ "$(grep -c -- "Flow::MainMenu" "$out" || true)" -ge "$1" ]; }

# Waits until the output holds the line n times (default once).
await() {
  seen "$1" "${2:-1}" 60 || fail "no '$1' (x${2:-1}) within a minute"
}

# Whether the last "hud" screenshot shows the heads-up menu open: its Exit
# row puts bright text where the closed menu leaves a few stars at most.
menuShown() {
  shot hud
  [ "$(convert "$dir/play-test-hud.png" -crop 90x14+1185+184 +repage -colorspace gray \
        -threshold 50% -format "%[fx:int(mean*w*h)]" info:)" -ge 20 ]
}

# Opens the heads-up menu unless a screenshot already shows it. A click
# during a slow frame can be lost, but a toggle must not be clicked twice:
# click again only when several seconds of frames still show it closed.
# Stops early once the main menu has shown n times: an Exit that acted
# late leaves no heads-up menu to open.
openMenu() {
  menuShown && return 0
  for _ in $(seq 1 6); do
    click $menu_button
    for _ in $(seq 1 16); do
      sleep 0.5
      menuShown && return 0
      reached "$1" && return 0
    done
  done
  fail "the heads-up menu never opened"
}

# Clicks the open menu's Exit until the main menu shows for the n-th time: a
# click that comes before a slow frame has drawn the menu meets bare ground.
exitToMenu() {
  for _ in $(seq 1 8); do
    reached "$1" && return 0
    openMenu "$1"
    reached "$1" && return 0
    click $exit_button
    seen "Flow::MainMenu" "$1" 15 && return 0
  done
  fail "Exit never led back to the menu (x$1)"
}

click() {
  xdotool mousemove $1 $2
  sleep 0.3
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

key() {
  xdotool keydown "$1"
  sleep 0.5
  xdotool keyup "$1"
}

shot() { import -window root "$dir/play-test-$1.png"; }

terminate() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM during $1"
}

# Centre pixel of a screenshot as "r,g,b".
centre() { convert "$dir/play-test-$1.png" -format "%[fx:int(255*p{640,360}.r)],%[fx:int(255*p{640,360}.g)],%[fx:int(255*p{640,360}.b)]" info:; }

# 1. New game, F5, Exit, Continue, Exit.
launch round
await "Flow::MainMenu"
sleep 0.5
shot menu
click $new_button
await "Flow::Playing"
# The first frames of play can take seconds on a loaded machine: wait for them.
for _ in $(seq 1 60); do
  sleep 0.5
  shot playing
  [ "$(centre playing)" != "$(centre menu)" ] && break
done
[ "$(centre playing)" != "$(centre menu)" ] || fail "the playing screen still shows the menu panel"
# Key presses are queued, so one tap must save however slow the frames.
key F5
for _ in $(seq 1 240); do [ -s "$saves/save.json.gz" ] && break; sleep 0.25; done
[ -s "$saves/save.json.gz" ] || fail "F5 wrote no save.json.gz"
gzip -t "$saves/save.json.gz" || fail "save.json.gz is no gzip file"
exitToMenu 2
sleep 0.5
click $continue_button
await "Flow::Loading"
await "Flow::Playing" 2
grep -q "^load \"$saves/save.json.gz\"" "$out" || fail "Continue did not load the save"
exitToMenu 3

# 2. A corrupt save: the failure text, then Restart? back to the start,
# where SIGTERM ends the program during the start-up jobs.
echo "not a save" >"$saves/save.json.gz"
sleep 0.3
click $continue_button
await "Flow::Loading" 2
await "does not hold a readable save"
sleep 0.5
shot failed
click $restart_button
await "Flow::Starting" 3
[ "$(cat "$saves/save.json.gz")" = "not a save" ] || fail "the failed load changed the save"
terminate "start-up after Restart?"
echo "play test passed"
