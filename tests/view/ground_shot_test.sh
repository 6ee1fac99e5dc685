#!/usr/bin/env bash
# The world view's ground in a real window under Xvfb: the harness draws a new
# game at two zoom levels and checks the moon's disc, the terrain and a site
# icon at projected pixels; the pictures stay in the build folder.
#   ground_shot_test.sh <tallowfern executable>
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
cd "$dir"
./view-harness ground "$dir"
