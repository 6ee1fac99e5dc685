#!/usr/bin/env bash
# Installs what is missing, builds the optimised game and starts it.
#   JOBS=N ./run.sh   build with N jobs instead of one per core
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
dir=build/release
jobs="${JOBS:-$(nproc)}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFERN_TESTS=OFF
# Only the game and the files it reads (icons, sounds, fonts, scripts); the
# benchmarks are built on request: cmake --build build/release --target tallowfern-bench
cmake --build "$dir" -j "$jobs" --target tallowfern
# The game opens its fonts from font/ in the working folder, next to the executable.
cd "$dir"
if [ ! -x ./tallowfern ]; then
  echo "The game executable was not built." >&2
  exit 1
fi
exec ./tallowfern "$@"
