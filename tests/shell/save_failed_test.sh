#!/usr/bin/env bash
# Saves that fail in the real program under Xvfb: the save folder turns
# read-only while a game is played, then F5 shows "(quicksave failed)" in
# red where "(quicksaved)" would stand, and the menu's Save shows its whole
# failure line on the 1280 x 720 screen; the old save stays as it was.
# Each stands on a dark backing: the contrast of its red against it,
# measured from the pixels, is at least 4.5 : 1, where the bare grey ground
# beside them gives the red far less.
#   Right after New, in the intro and at the zoom a game opens in: the
#     notice shows at the top, and the log's red failure line, saying that
#     nothing was saved as there was no save yet, stands below the whole
#     intro with no line after it, on screen and in the save F5 writes once
#     the folder is writable again.
#   After Continue: the notice at the opening zoom, the failure's line in
#     the log once it is opened, then the notice at two nearer zooms and
#     the menu's line.
# A read-only folder does not stop root, so as root the folder is a
# read-only bind mount in a mount namespace of the program's own; as any
# other user its write permission is taken away.
#   save_failed_test.sh <tallowfern executable>
# Leaves save-failed-*.png beside it.
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

cd "$dir"
rm -f save-failed-*.png
saves="$XDG_DATA_HOME/quillmarsh/tallowfern"
mkdir -p "$saves"
echo '{"music": false}' >"$saves/config.json"

exe="$(basename "$1")"

# Starts the program in its folder; sets pid.
if [ "$(id -u)" -eq 0 ]; then
  launch() {
    rm -f imgui.ini
    # exec keeps the pid: the program itself runs in the new namespace.
    unshare -m --propagation private sh -c 'mount --bind "$1" "$1" && exec "./$2"' sh "$saves" "$exe" \
      >"$work/out" 2>"$work/err" &
    pid=$!
  }
  readOnly() { nsenter -t "$pid" -m mount -o remount,bind,ro "$saves"; }
  readWrite() { nsenter -t "$pid" -m mount -o remount,bind,rw "$saves"; }
  canWrite() { nsenter -t "$pid" -m sh -c "touch '$saves/probe' 2>/dev/null && rm -f '$saves/probe'"; }
else
  launch() {
    rm -f imgui.ini
    ./"$exe" >"$work/out" 2>"$work/err" &
    pid=$!
  }
  readOnly() { chmod a-w "$saves"; }
  readWrite() { chmod u+w "$saves"; }
  canWrite() { touch "$saves/probe" 2>/dev/null && rm -f "$saves/probe"; }
  trap 'chmod u+w "$saves" 2>/dev/null; rm -rf "$work"' EXIT
fi

shot() { import -window root "save-failed-$1.png"; }
# The box round the reddish pixels on a failure's dark backing (17, 17, 17)
# within a region of a shot, as redBox gives it. The backing is the largest
# patch of that colour: the markers of ore and crystal sites, drawn in their
# own colours, and dark specks of the ground may lie in the same region.
backedRedBox() {
  local backing w h x y
  backing="$(convert "$1" -crop "$2" +repage -fill black +opaque "rgb(17,17,17)" -fill white -opaque "rgb(17,17,17)" \
    -define connected-components:verbose=true -connected-components 8 null: |
    awk '/srgb\(255,255,255\)|gray\(255\)/ { print $4, $2 }' | sort -nr |
    awk -F'[ x+]' -v at="$2" 'BEGIN { split(at, o, "[x+]") } NR == 1 && $1 >= 200 { print $2, $3, $4 + o[3], $5 + o[4] }')"
  [ -n "$backing" ] || return 0
  read -r w h x y <<<"$backing"
  redBox "$1" "${w}x${h}+${x}+${y}"
}
# The colours of a region of a shot, a line each: "count r g b" (0 to 255).
histogram() {
  convert "save-failed-$1.png" -crop "$2" +repage -depth 8 -format %c histogram:info:- |
    sed -E 's/^ *([0-9]+): *\( *([0-9.]+), *([0-9.]+), *([0-9.]+).*/\1 \2 \3 \4/'
}
# The colour most pixels of a region have, as "r g b". Every line is read:
# a reader that left early would end sort with a broken pipe.
common() { histogram "$1" "$2" | sort -k1,1nr | awk 'NR == 1 { print $2, $3, $4 }'; }
# The colour of a region's letters, as "r g b": of its reddish pixels (the
# letters and their blended edges), the tenth of highest luminance, where
# the letters cover whole pixels, averaged.
letters() {
  histogram "$1" "$2" |
    awk '$2 - $3 > 60 && $2 - $4 > 60 { print 0.2126 * $2 + 0.7152 * $3 + 0.0722 * $4, $0 }' | sort -k1,1gr |
    awk '{ n[NR] = $2; r[NR] = $3; g[NR] = $4; b[NR] = $5; all += $2 }
      END { if (!all) exit; want = all / 10; for (i = 1; i <= NR && got < want; i++) {
              k = n[i] < want - got ? n[i] : want - got; got += k; R += k * r[i]; G += k * g[i]; B += k * b[i] }
            printf "%d %d %d\n", R / got + 0.5, G / got + 0.5, B / got + 0.5 }'
}
# The contrast ratio of two colours "r g b", from their relative luminance.
contrast() {
  awk -v a="$1" -v b="$2" '
    function lin(c) { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
    function lum(s,  p) { split(s, p, " "); return 0.2126 * lin(p[1]) + 0.7152 * lin(p[2]) + 0.0722 * lin(p[3]) }
    BEGIN { x = lum(a); y = lum(b); if (x < y) { t = x; x = y; y = t }; printf "%.2f", (x + 0.05) / (y + 0.05) }'
}
# Checks the red line of box "w h x y" in a shot against the backing right
# round its letters and the ground beyond the backing's end (its left end,
# or its right one near the screen's left edge); says both. With "grey" the
# ground there must be the moon's grey, not black space.
measure() {
  local shot="$1" w h x y text back ground ratio bare edge beside
  read -r w h x y <<<"$2"
  text="$(letters "$shot" "${w}x${h}+${x}+${y}")"
  back="$(common "$shot" "$((w + 2))x$((h + 2))+$((x - 1))+$((y - 1))")"
  beside=$((x - 40))
  [ "$beside" -ge 0 ] || beside=$((x + w + 16))
  ground="$(common "$shot" "24x${h}+${beside}+${y}")"
  [ -n "$text" ] && [ -n "$back" ] && [ -n "$ground" ] || fail "$shot: no colours to measure"
  ratio="$(contrast "$text" "$back")"
  bare="$(contrast "$text" "$ground")"
  # For the record: the commonest reddish pixel, mostly a blended edge.
  edge="$(histogram "$shot" "${w}x${h}+${x}+${y}" | awk '$2 - $3 > 60 && $2 - $4 > 60' | sort -k1,1nr |
    awk 'NR == 1 { print $2, $3, $4 }')"
  echo "$shot: letters $text on backing $back: $ratio : 1 (commonest edge pixel $edge: $(contrast "$edge" "$back") : 1);" \
    "on the ground beside it ($ground) the letters would give $bare : 1"
  awk -v r="$ratio" 'BEGIN { exit !(r >= 4.5) }' || fail "$shot: contrast $ratio : 1 is below 4.5 : 1"
  # The failure red (255, 140, 140), not some other reddish colour.
  awk -v c="$text" 'BEGIN { split(c, p, " "); exit !(p[1] > 225 && p[2] > 110 && p[2] < 170 && p[3] > 110 && p[3] < 170) }' ||
    fail "$shot: the letters ($text) are not the failure red"
  [ "${3:-}" != grey ] || awk -v c="$ground" 'BEGIN { split(c, p, " "); exit !(p[1] + p[2] + p[3] > 150) }' ||
    fail "$shot: no grey ground beside the line ($ground)"
}

# F5, held long enough for a frame under the sanitizers to see it; waits
# until the program has said that one more save failed than before.
failures() { grep -c "save failed" "$work/err" || true; }
failedF5() {
  local had
  had="$(failures)"
  xdotool keydown F5
  sleep 0.5
  xdotool keyup F5
  for _ in $(seq 1 120); do [ "$(failures)" -gt "$had" ] && return 0; sleep 0.25; done
  fail "F5 reported no failure"
}
# The notice at the top centre of a shot, photographed until it shows,
# checked to be centred, as the speed line is, and measured; found is set
# to its box "w h x y".
notice() {
  local shot="$1" w h x y
  noticeShown() { [ -n "$(backedRedBox "save-failed-$shot.png" 400x40+440+0)" ]; }
  [ "${3:-}" = taken ] || shotUntil "save-failed-$shot.png" noticeShown || true
  found="$(backedRedBox "save-failed-$shot.png" 400x40+440+0)"
  [ -n "$found" ] || fail "$shot: no red notice at the top"
  read -r w h x y <<<"$found"
  [ $((x + w / 2 - 640)) -le 4 ] && [ $((640 - x - w / 2)) -le 4 ] || fail "$shot: the notice is not centred: $found"
  measure "$shot" "$found" "${2:-}"
}
# The number of light pixels (the log's white letters) in a region of a shot.
light() {
  convert "save-failed-$1.png" -crop "$2" +repage -channel RGB -threshold 70% +channel -separate \
    -evaluate-sequence min -format "%[fx:int(mean*w*h+0.5)]" info:
}
# The failure's line in the log of a shot, below the "Log" button and clear
# of the notice: red on its backing, measured, with the intro's white lines
# right above it and no line below it; found is set to its box.
logLine() {
  local shot="$1" w h x y above below
  logShown() { [ -n "$(backedRedBox "save-failed-$shot.png" 560x600+0+44)" ]; }
  shotUntil "save-failed-$shot.png" logShown || true
  found="$(backedRedBox "save-failed-$shot.png" 560x600+0+44)"
  [ -n "$found" ] || fail "$shot: no red line in the log"
  read -r w h x y <<<"$found"
  measure "$shot" "$found"
  # Four lines' height above it (a blank line of the intro among them) and
  # two below, as wide as the intro's longest line; a star or two gives a
  # few light pixels, a line of letters over a hundred.
  above="$(light "$shot" "480x$((4 * h + 16))+${x}+$((y - 4 * h - 18))")"
  below="$(light "$shot" "480x$((2 * h + 8))+${x}+$((y + h + 3))")"
  echo "$shot: log line $found, light pixels $above above it and $below below it"
  [ "$below" -lt 40 ] || fail "$shot: a line of the log follows the failure's line ($below light pixels)"
  [ "$above" -ge 200 ] || fail "$shot: no lines of the log right above the failure's line ($above light pixels)"
}

# 1. New, F5 with the folder read-only while the intro is still typed, at
# the zoom the game opens in, once its first lines are there: "Location:
# Skubalon IV", a blank line and "Survey notes:" below "Scanning...".
launch
newGame
introShown() { [ "$(light intro 300x45+0+42)" -ge 100 ]; }
# Its fourth line is due at tick 240: at a few frames a second on a busy
# machine that is more than a minute away.
for _ in $(seq 1 6); do shotUntil save-failed-intro.png introShown && break; done
introShown || fail "the intro's first lines did not show"
readOnly
canWrite && fail "the save folder is still writable"
failedF5
grep "save failed" "$work/err" | tail -n 1 | grep -q "; nothing was saved (there was no previous save)$" ||
  fail "the failure's line on standard error does not say that nothing was saved"
notice new
logLine new
# The log as the next good save writes it: the whole intro, then the
# failure, which came while the intro's last line was still to come (it
# is due at tick 1140).
readWrite
xdotool keydown F5
sleep 0.5
xdotool keyup F5
for _ in $(seq 1 120); do [ -f "$saves/save.json.gz" ] && break; sleep 0.25; done
[ -f "$saves/save.json.gz" ] || fail "F5 wrote no save once the folder was writable"
sleep 1
stopProgram
gzip -dc "$saves/save.json.gz" | grep -q '"logAt"' && fail "lines of the intro are still scheduled after the failure"
gzip -dc "$saves/save.json.gz" |
  awk '{ i = index($0, "\"log\":[["); if (!i) exit; s = substr($0, i + 8); print substr(s, 1, index(s, "]],\"") - 1) }' |
  sed 's/\],\[/\n/g' >"$work/log"
echo "the log the save holds:"; cat "$work/log"
intro="$(grep -n '^[0-9]*,"- Deliver all resources requested by the Hub"$' "$work/log" | cut -d: -f1)"
# No save was on disk yet: the line says nothing was saved, not that one was kept.
grep -q 'previous save' "$work/log" && fail "the log claims a previous save where there was none"
failed="$(grep -n '^[0-9]*,"Quicksave failed: nothing was saved"$' "$work/log" | cut -d: -f1)"
[ -n "$intro" ] && [ -n "$failed" ] || fail "the saved log lacks the intro's last line or the failure"
[ "$failed" -gt "$intro" ] || fail "the failure's line stands within the intro"
sed -n "$((failed + 1)),\$p" "$work/log" | grep -q '"- \|"Directives:"\|"Survey notes:"' &&
  fail "a line of the intro follows the failure's line"
stamp="$(sed -n "${failed}p" "$work/log" | cut -d, -f1)"
[ "$stamp" -lt 1140 ] || fail "the intro had ended before F5 (tick $stamp)"
rm -f "$saves/save.json.gz"

# 2. Continue a save of a new world at tick 1000, so that the notices,
# which wait for the first 300 ticks, show at once.
./taps-save write 0 >"$work/save.out" 2>&1 || { cat "$work/save.out"; echo "FAIL: no save to start from"; exit 1; }
gzip -dc "$saves/save.json.gz" >"$work/save.json"
grep -c '\],"tick":0,"upgrades"' "$work/save.json" | grep -qx 1 || { echo "FAIL: the save's tick is not where expected"; exit 1; }
sed -i 's/\],"tick":0,"upgrades"/],"tick":1000,"upgrades"/' "$work/save.json"
gzip -c "$work/save.json" >"$saves/save.json.gz"
launch
waitFor "Flow::MainMenu"
sleep 1
clickAt 640 325  # "Continue", the third row with a save
waitFor "Flow::Playing"
sleep 3
before="$(md5sum <"$saves/save.json.gz")"
readOnly
canWrite && fail "the save folder is still writable"
# At the zoom the game opens in: the notice, and the failure's line once
# the log, hidden after a load, is opened.
failedF5
grep "save failed" "$work/err" | tail -n 1 | grep -q "; the previous save is kept$" ||
  fail "the failure's line on standard error does not say that the previous save is kept"
notice opening
clickAt 40 14  # "Log"
logLine opening-log
# Nearer than the whole moon, where the speed line shows, over the ground.
xdotool mousemove 640 360
sleep 0.3
for _ in $(seq 1 6); do
  xdotool click 4
  sleep 0.15
done
sleep 1.5

# F5 again: a new failure's notice, on the grey ground.
failedF5
notice f5 grey
notice="$found"
# Nearer: the notice, held on the clock, reads on the ground as well.
for _ in $(seq 1 4); do
  xdotool click 4
  sleep 0.15
done
sleep 1
shot f5-near
notice f5-near grey taken
[ "$(md5sum <"$saves/save.json.gz")" = "$before" ] || fail "F5 changed the old save"

# The menu's Save: the failure line below the menu, whole on the screen.
# A click during a slow frame can be lost: the menu's rows are looked for
# before its Save is clicked, and both are tried again.
said="save: failed, nothing to offer for download"
for _ in $(seq 1 6); do
  shot probe
  # The open menu's "Save" row: a black button with light letters, where
  # the closed menu leaves grey ground (nothing black) or the black sky
  # with a star or two.
  row="save-failed-probe.png -crop 80x12+1190+164 +repage -colorspace gray"
  dark="$(convert $row -negate -threshold 95% -format "%[fx:int(mean*w*h)]" info:)"
  light="$(convert $row -threshold 50% -format "%[fx:int(mean*w*h)]" info:)"
  if [ "$dark" -lt 200 ] || [ "$light" -lt 8 ]; then
    clickAt 1240 14   # "Menu"
    sleep 2
    continue
  fi
  clickAt 1240 172  # "Save", the eighth row in the tutorial
  for _ in $(seq 1 40); do grep -q "$said" "$work/out" && break 2; sleep 0.5; done
done
rm -f save-failed-probe.png
grep -q "$said" "$work/out" || fail "the menu's Save did not fail"
sleep 1
shot menu
line="$(backedRedBox save-failed-menu.png 560x40+720+200)"
[ -n "$line" ] || fail "no failure line below the menu"
read -r w h x y <<<"$line"
[ $((x + w)) -le 1276 ] || fail "the failure line reaches the screen's edge: $line"
# At this size the whole line is some 150 pixels wide; cut at the edge as
# it was, "Save failed: nothing" showed, some 100.
[ "$w" -ge 130 ] || fail "the failure line is cut short: $line"
measure menu "$line" grey
[ "$(md5sum <"$saves/save.json.gz")" = "$before" ] || fail "the menu's Save changed the old save"

stopProgram
echo "save failure test passed: notice $notice, menu line $line; shots in $(pwd): $(ls save-failed-*.png | tr '\n' ' ')"
