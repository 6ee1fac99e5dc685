# Sourced by the window tests: runs the calling script again inside a fresh
# Xvfb display, then gives it a temporary folder ($work, removed on exit),
# its own per-user data folder and a dummy audio driver.
#   . "$(dirname "$0")/../xvfb-env.sh"   (before anything else runs)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -z "${XVFB_ENV_INSIDE:-}" ]; then
  export XVFB_ENV_INSIDE=1
  rm -rf "$work"
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi

export SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME="$work/data"
# Mesa and D-Bus keep a few blocks until exit; the game's own leaks are
# covered by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
mkdir -p "$XDG_DATA_HOME"
