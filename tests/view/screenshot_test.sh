#!/usr/bin/env bash
# A running belt line with items and a monorail car on its way, drawn by the
# world view in a real window under Xvfb; the harness checks its own picture
# (build/asan/view-screenshot.png) and fails when the car or items are missing.
#   screenshot_test.sh <tallowfern executable>
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
cd "$dir"
./view-harness belts "$dir/view-screenshot.png"
