# Sourced after xvfb.sh by the scripts that drive the real program.
#   startProgram exe   starts it in its folder; sets pid
#   waitFor text       waits up to two minutes for a line of its standard output
#   fail message       ends the program and the test with its output
#   clickAt x y        a left click at a screen point
#   newGame            from the main menu into a new game's first frame
#   colours file WxH+X+Y   the number of colours in a region of a screenshot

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
