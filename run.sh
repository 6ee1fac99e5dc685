#!/usr/bin/env bash
# Installs what is missing, builds the optimised game and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFERN_TESTS=OFF
cmake --build "$dir" -j "$(nproc)"
# The game opens its fonts from font/ in the working folder, next to the executable.
cd "$dir"
if [ ! -x ./tallowfern ]; then
  echo "The game executable was not built." >&2
  exit 1
fi
exec ./tallowfern "$@"
