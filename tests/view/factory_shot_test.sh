#!/usr/bin/env bash
# A small working factory (emitter, deflector, excavator on its site, crafter,
# warehouse) drawn close in at zoom 20 in a real window under Xvfb; the
# harness checks the beams and the plates in its picture
# (build/asan/view-factory.png).
#   factory_shot_test.sh <tallowfern executable>
set -euo pipefail
dir="$(cd "$(dirname "$1")" && pwd)"
source "$(dirname "$0")/../xvfb.sh" "$@"
cd "$dir"
./view-harness factory "$dir/view-factory.png"
