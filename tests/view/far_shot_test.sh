#!/usr/bin/env bash
# A factory of some 24k buildings drawn at zoom 1000 and over the whole moon
# in a real window under Xvfb: the harness checks that the renderer takes
# draw lists past 64k vertices, that no command's vertices pass 16-bit
# indices, and that belt items and warehouses show in its pictures
# (far-zoom-*.png beside it).
#   far_shot_test.sh <tallowfern executable>
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
cd "$dir"
./view-harness far "$dir"
