#!/usr/bin/env bash
# A running belt line with items and a monorail car on its way, drawn by the
# world view in a real window under Xvfb; the harness checks its own picture
# (build/asan/view-screenshot.png) and fails when the car or items are missing.
#   screenshot_test.sh <tallowfern executable>
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME="$work/data"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
mkdir -p "$XDG_DATA_HOME"
cd "$dir"
xvfb-run -a -s "-screen 0 1280x720x24" ./view-harness "$dir/view-screenshot.png"
