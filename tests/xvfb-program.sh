# Sourced by the scripts that drive the real program under Xvfb.
#   inXvfb "$@"        runs the calling script again under its own X server
#   startProgram exe   starts it in its folder with a per-user folder of its own;
#                      sets pid, and work (a temporary folder, removed at exit)
#   waitFor text       waits up to two minutes for a line of its standard output
#   fail message       ends the program and the test with its output

inXvfb() {
  if [ -z "${WINDOW_TEST_INSIDE:-}" ]; then
    export WINDOW_TEST_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
  fi
}

startProgram() {
  local exe="$1"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  export SDL_AUDIODRIVER=dummy
  export XDG_DATA_HOME="$work/data"
  # Mesa and D-Bus keep a few blocks until exit; the game's own leaks are
  # covered by the headless tests.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
  mkdir -p "$XDG_DATA_HOME"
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
