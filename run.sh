#!/usr/bin/env bash
# Installs what is missing, builds the optimised game and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFERN_TESTS=OFF
cmake --build "$dir" -j "$(nproc)"
if [ -x "$dir/tallowfern" ]; then
  exec "$dir/tallowfern" "$@"
fi
echo "The game window is not built yet; running the simulation benchmarks instead."
exec "$dir/tallowfern-bench" --benchmark_min_time=0.05 "$@"
