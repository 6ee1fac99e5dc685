# Sourced after xvfb.sh by the scripts that drive the real program.
#   startProgram exe   starts it in its folder; sets pid
#   waitFor text       waits up to two minutes for a line of its standard output
#   fail message       ends the program and the test with its output
#   clickAt x y        a left click at a screen point
#   newGame            from the main menu into a new game's first frame
#   colours file WxH+X+Y   the number of colours in a region of a screenshot
#   shotUntil file check...  photographs the display until check passes
#   titleAt file x y   the pixel is a focused window's blue title bar
#   redBox file WxH+X+Y    the box round a region's reddish pixels
#   hasRed file WxH+X+Y    the region holds reddish pixels

startProgram() {
  local exe="$1"
  cd "$(dirname "$exe")"
  rm -f imgui.ini
  ./"$(basename "$exe")" >"$work/out" 2>"$work/err" &
  pid=$!
}

fail() {
  echo "FAIL: $*"
  echo "--- stdout"; cat "$work/out"
  echo "--- stderr"; tail -40 "$work/err"
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

waitFor() {
  for _ in $(seq 1 480); do
    grep -q "$1" "$work/out" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.25
  done
  fail "no $1 within two minutes"
}

# Ends the program with SIGTERM; it must exit with status 0.
stopProgram() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
}

# The button is held long enough for a frame under the sanitizers to see it.
clickAt() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

# "New", the second row of the menu without a save; the playing screen's
# first frame comes once the new moon is made.
newGame() {
  waitFor "Flow::MainMenu"
  sleep 1
  clickAt 640 324
  waitFor "Flow::Playing"
  sleep 1
}

# Windows full of text, icons and plot lines show many colours; the bare
# world few.
colours() { convert "$1" -crop "$2" +repage -format "%k" info:; }

# Photographs the display as file until the command after it passes, for up
# to 20 seconds: on a loaded machine a frame can take seconds.
shotUntil() {
  local file="$1"; shift
  for _ in $(seq 1 40); do
    import -window root "$file"
    "$@" && return 0
    sleep 0.5
  done
  return 1
}

# Whether the pixel (x, y) of a screenshot is a focused window's blue title
# bar: neither the grey moon nor black space is.
titleAt() { [ "$(convert "$1" -format "%[fx:int(255*(p{$2,$3}.b-p{$2,$3}.r))]" info:)" -gt 50 ]; }

# The box round the reddish pixels in a region of a screenshot (a failure's
# red, blended into what lies below it), as "width height left top" in
# screen pixels; empty when there are none.
redBox() {
  convert "$1" -crop "$2" +repage -fx 'r-g>0.2 && r-b>0.2 ? 1 : 0' \
    -format "%@" info: | awk -F'[x+]' -v at="$2" 'BEGIN { split(at, o, "[x+]") }
      $1 > 0 && $2 > 0 && !($1 == o[1] && $2 == o[2]) { print $1, $2, $3 + o[3], $4 + o[4] }'
}

hasRed() { [ -n "$(redBox "$1" "$2")" ]; }
