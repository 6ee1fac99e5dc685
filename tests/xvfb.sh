# Shared start of the scripts that drive the real program: re-runs the
# calling script under an X server of its own (-a: parallel runs never
# clash), then gives the program a dummy audio device and a fresh per-user
# folder ($work/data), removed on exit.
#   source "$(dirname "$0")/../xvfb.sh" "$@"    (first thing in the script)
if [ -z "${XVFB_INSIDE:-}" ]; then
  export XVFB_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME="$work/data"
# Mesa and D-Bus keep a few blocks until exit; the game's own leaks are
# covered by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
mkdir -p "$XDG_DATA_HOME"
