#!/usr/bin/env bash
# Saves that fail in the real program under Xvfb: the save folder turns
# read-only while a game is played, then F5 shows "(quicksave failed)" in
# red where "(quicksaved)" would stand, and the menu's Save shows its whole
# failure line on the 1280 x 720 screen; the old save stays as it was.
# Both stand on a dark backing over the grey ground: the contrast of their
# red against it, measured from the pixels, is at least 4.5 : 1 at two
# zooms, where the bare ground beside them gives the red far less.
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

# A save of a new world at tick 1000, so that the notices, which wait for
# the first 300 ticks, show at once.
./taps-save write 0 >"$work/save.out" 2>&1 || { cat "$work/save.out"; echo "FAIL: no save to start from"; exit 1; }
gzip -dc "$saves/save.json.gz" >"$work/save.json"
grep -c '\],"tick":0,"upgrades"' "$work/save.json" | grep -qx 1 || { echo "FAIL: the save's tick is not where expected"; exit 1; }
sed -i 's/\],"tick":0,"upgrades"/],"tick":1000,"upgrades"/' "$work/save.json"
gzip -c "$work/save.json" >"$saves/save.json.gz"

rm -f imgui.ini
if [ "$(id -u)" -eq 0 ]; then
  # exec keeps the pid: the program itself runs in the new namespace.
  unshare -m --propagation private sh -c 'mount --bind "$1" "$1" && exec "./$2"' sh "$saves" "$(basename "$1")" \
    >"$work/out" 2>"$work/err" &
  pid=$!
  readOnly() { nsenter -t "$pid" -m mount -o remount,bind,ro "$saves"; }
  canWrite() { nsenter -t "$pid" -m sh -c "touch '$saves/probe' 2>/dev/null && rm -f '$saves/probe'"; }
else
  ./"$(basename "$1")" >"$work/out" 2>"$work/err" &
  pid=$!
  readOnly() { chmod a-w "$saves"; }
  canWrite() { touch "$saves/probe" 2>/dev/null && rm -f "$saves/probe"; }
  trap 'chmod u+w "$saves" 2>/dev/null; rm -rf "$work"' EXIT
fi

shot() { import -window root "save-failed-$1.png"; }
# The box round the reddish pixels on the notice's dark backing (17, 17, 17)
# within a region of a shot, as redBox gives it: the markers of ore and
# crystal sites, drawn in their own colours, may lie in the same region.
backedRedBox() {
  local backing w h x y
  backing="$(convert "$1" -crop "$2" +repage -fx 'abs(r-g)<0.01 && abs(g-b)<0.01 && abs(r-17/255)<0.01 ? 1 : 0' \
    -format "%@" info: | awk -F'[x+]' -v at="$2" 'BEGIN { split(at, o, "[x+]") }
      $1 > 0 && $2 > 0 && !($1 == o[1] && $2 == o[2]) { print $1, $2, $3 + o[3], $4 + o[4] }')"
  [ -n "$backing" ] || return 0
  read -r w h x y <<<"$backing"
  redBox "$1" "${w}x${h}+${x}+${y}"
}
# The colours of a region of a shot, a line each: "count r g b" (0 to 255).
histogram() {
  convert "save-failed-$1.png" -crop "$2" +repage -depth 8 -format %c histogram:info:- |
    sed -E 's/^ *([0-9]+): *\( *([0-9.]+), *([0-9.]+), *([0-9.]+).*/\1 \2 \3 \4/'
}
# The colour most pixels of a region have, as "r g b".
common() { histogram "$1" "$2" | sort -k1,1nr | awk '{ print $2, $3, $4; exit }'; }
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
# round its letters and the ground beyond the backing's left end; says both.
measure() {
  local shot="$1" w h x y text back ground ratio bare edge
  read -r w h x y <<<"$2"
  text="$(letters "$shot" "${w}x${h}+${x}+${y}")"
  back="$(common "$shot" "$((w + 2))x$((h + 2))+$((x - 1))+$((y - 1))")"
  ground="$(common "$shot" "24x${h}+$((x - 40))+${y}")"
  [ -n "$text" ] && [ -n "$back" ] && [ -n "$ground" ] || fail "$shot: no colours to measure"
  ratio="$(contrast "$text" "$back")"
  bare="$(contrast "$text" "$ground")"
  # For the record: the commonest reddish pixel, mostly a blended edge.
  edge="$(histogram "$shot" "${w}x${h}+${x}+${y}" | awk '$2 - $3 > 60 && $2 - $4 > 60' | sort -k1,1nr |
    awk '{ print $2, $3, $4; exit }')"
  echo "$shot: letters $text on backing $back: $ratio : 1 (commonest edge pixel $edge: $(contrast "$edge" "$back") : 1);" \
    "on the ground beside it ($ground) the letters would give $bare : 1"
  awk -v r="$ratio" 'BEGIN { exit !(r >= 4.5) }' || fail "$shot: contrast $ratio : 1 is below 4.5 : 1"
  # The ground there is the moon's grey, not black space.
  awk -v c="$ground" 'BEGIN { split(c, p, " "); exit !(p[1] + p[2] + p[3] > 150) }' ||
    fail "$shot: no grey ground beside the line ($ground)"
}

waitFor "Flow::MainMenu"
sleep 1
clickAt 640 325  # "Continue", the third row with a save
waitFor "Flow::Playing"
sleep 3
# The speed line shows only once the view is nearer than the whole moon.
xdotool mousemove 640 360
sleep 0.3
for _ in $(seq 1 6); do
  xdotool click 4
  sleep 0.15
done
sleep 1.5
before="$(md5sum <"$saves/save.json.gz")"

readOnly
canWrite && fail "the save folder is still writable"

# F5: the notice turns red.
xdotool keydown F5
sleep 0.5
xdotool keyup F5
for _ in $(seq 1 120); do grep -q "save failed" "$work/err" && break; sleep 0.25; done
grep -q "save failed" "$work/err" || fail "F5 reported no failure"
noticeShown() { [ -n "$(backedRedBox save-failed-f5.png 400x40+440+0)" ]; }
shotUntil save-failed-f5.png noticeShown || true
notice="$(backedRedBox save-failed-f5.png 400x40+440+0)"
[ -n "$notice" ] || fail "no red notice at the top"
read -r w h x y <<<"$notice"
# Centred on the screen, as the speed line is.
[ $((x + w / 2 - 640)) -le 4 ] && [ $((640 - x - w / 2)) -le 4 ] || fail "the notice is not centred: $notice"
measure f5 "$notice"
# Nearer: the notice, held on the clock, reads on the ground as well.
for _ in $(seq 1 4); do
  xdotool click 4
  sleep 0.15
done
sleep 1
shot f5-near
near="$(backedRedBox save-failed-f5-near.png 400x40+440+0)"
[ -n "$near" ] || fail "no red notice at the top after zooming in"
measure f5-near "$near"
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
measure menu "$line"
[ "$(md5sum <"$saves/save.json.gz")" = "$before" ] || fail "the menu's Save changed the old save"

stopProgram
echo "save failure test passed: notice $notice, menu line $line, $(pwd)/save-failed-f5.png, $(pwd)/save-failed-f5-near.png, $(pwd)/save-failed-menu.png"
