#!/usr/bin/env bash
# Installs what is missing, builds the tests under sanitizers and runs them all.
#   ./test.sh         AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   ./test.sh tsan    ThreadSanitizer, the tests that exercise threads
#   TALLOWFERN_FUZZ_ROUNDS=N  rounds of the loader's mutation test (a short run by default)
#   JOBS=N ./test.sh  build and test with N jobs instead of one per core
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh

mode="${1:-asan}"
jobs="${JOBS:-$(nproc)}"
# Saves and settings the tests write go to a folder of their own.
XDG_DATA_HOME="$(mktemp -d)"
export XDG_DATA_HOME
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
case "$mode" in
  asan)
    dir=build/asan
    # Line tables only (-g1): the sanitizers' reports keep file and line, and
    # the build writes and links a third of the debug information. The test
    # code itself compiles at -O0, in half the time; the game code it
    # exercises stays at -O1.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALLOWFERN_BENCH=OFF \
      "-DTALLOWFERN_SANITIZE=address;undefined" -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
      -DTALLOWFERN_TEST_FLAGS="-O0"
    cmake --build "$dir" -j "$jobs"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
    # The scripted play-through, optimised: it plays a whole factory. At -O1
    # the core's second compile costs much less than at -O3.
    play=build/play
    cmake -S . -B "$play" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFERN_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
    cmake --build "$play" -j "$jobs" --target play_tests
    # Its straight run and its run from a save are two tests, side by side.
    ctest --test-dir "$play" --output-on-failure -R '^PlayThrough' -j "$jobs"
    ;;
  tsan)
    dir=build/tsan
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALLOWFERN_BENCH=OFF \
      -DTALLOWFERN_SANITIZE=thread -DCMAKE_CXX_FLAGS="-O1"
    cmake --build "$dir" -j "$jobs"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    # Tests named Threads* (or *Threads*) are the ones that run work on several threads.
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R 'Thread|Channel|Workers|Tick'
    ;;
  *)
    echo "usage: $0 [asan|tsan]" >&2
    exit 2
    ;;
esac
