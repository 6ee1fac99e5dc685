#!/usr/bin/env bash
# A save whose world no game makes, continued in the real program under
# Xvfb: the loading screen shows, below its general line, the sentence that
# names the problem, the same the console gives.
#   refused_load_test.sh <tallowfern executable>
# Leaves refused-load.png beside it.
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
source "$(dirname "$0")/../xvfb-program.sh"

cd "$dir"
rm -f refused-load.png
saves="$XDG_DATA_HOME/quillmarsh/tallowfern"
mkdir -p "$saves"
echo '{"music": false}' >"$saves/config.json"
# A new moon with two belts on one spot.
./taps-save overlap >"$work/save.out" 2>&1 || { cat "$work/save.out"; echo "FAIL: no save to start from"; exit 1; }

startProgram "$1"
waitFor "Flow::MainMenu"
sleep 1
clickAt 640 325  # "Continue", the third row with a save
waitFor "Flow::Loading"
waitFor "no game makes"
said="$(grep -o "buildings [0-9]* and [0-9]* overlap" "$work/out" | head -1)"
[ -n "$said" ] || fail "the console names no overlap"

# The light pixels of each row of the top left, where the log line, the
# general line, the sentence and the "Restart?" button stand one below the
# other. A band is a run of rows with more than 3 of them (a star is a
# pixel or two) with gaps of at most two rows (a descender's row can stand
# apart); prints "top bottom pixels" for each band.
bands() {
  convert refused-load.png -crop 1000x91+0+0 +repage -colorspace gray -threshold 60% -depth 8 txt:- |
    awk -F'[,:]' '/#FFFFFF/ { n[$2]++ } END { for (y = 0; y <= 90; y++) print y, n[y] + 0 }' |
    awk '$2 <= 3 { next }
              on && $1 - bottom <= 3 { sum += $2; bottom = $1; next }
              on { print top, bottom, sum }
              { on = 1; top = $1; bottom = $1; sum = $2 }
              END { if (on) print top, bottom, sum }'
}
threeBands() { [ "$(bands | wc -l)" -ge 3 ]; }
shotUntil refused-load.png threeBands || true
mapfile -t found < <(bands)
[ "${#found[@]}" -ge 3 ] || fail "not three lines of text: ${found[*]}"
read -r _ _ general <<<"${found[1]}"
read -r top bottom reason <<<"${found[2]}"
# The sentence is about as long as the general line: a band of some
# hundreds of pixels, not a stray mark.
[ "$general" -gt 200 ] || fail "no general line: ${found[*]}"
[ "$reason" -gt 200 ] || fail "no sentence below the general line: ${found[*]}"
grep -q "Flow::Playing" "$work/out" && fail "the refused save was played"

stopProgram
echo "refused load test passed: \"$said\" shown in rows $top to $bottom ($reason lit pixels) below the general line ($general), $(pwd)/refused-load.png"
