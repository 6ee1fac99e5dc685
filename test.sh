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
    play=build/play
    # The scripted play-through, optimised: it plays a whole factory. At -O1
    # and a few files to a unit, the core's second compile costs less than
    # half a file-by-file one, and the play runs no slower. Its build and
    # its two runs (straight and from a save, side by side) go beside the
    # sanitizer build and tests at a lower priority, so they take the cores
    # those leave idle (the tests that drive the real program mostly wait)
    # and never slow them; its output follows theirs.
    playLog="$(mktemp)"
    setsid -w nice -n 10 bash -c '
      # A new session is a scheduling group of its own where the kernel
      # groups sessions: lower the group, or it takes half the cores.
      echo 10 >/proc/self/autogroup 2>/dev/null || true
      cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLOWFERN_BENCH=OFF \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" &&
      cmake --build "$1" -j "$2" --target play_tests &&
      ctest --test-dir "$1" --output-on-failure -R "^PlayThrough" -j "$2"' play "$play" "$jobs" \
      >"$playLog" 2>&1 &
    playPid=$!
    # The play job has normally ended by now; a failed kill must not turn a
    # passing run's status into a failure.
    trap 'kill -- -$playPid 2>/dev/null || true; rm -rf "$XDG_DATA_HOME" "$playLog"' EXIT
    echo "The play-through builds and runs beside the tests; its output comes after theirs."
    # Line tables only (-g1): the sanitizers' reports keep file and line, and
    # the build writes and links a third of the debug information. The test
    # code itself compiles at -O0, for a third less; the game code it
    # exercises at -Og, which compiles a tenth faster than -O1 and runs the
    # tests as fast. Each test executable runs once for all its
    # tests' entries (tests/shared-run.sh): a sanitized process is slow to
    # start, and most tests take less. Each test folder compiles as one
    # unit: less work in all, and a clean build is what this script mostly
    # does.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALLOWFERN_BENCH=OFF \
      "-DTALLOWFERN_SANITIZE=address;undefined" -DCMAKE_CXX_FLAGS="-Og" -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
      -DTALLOWFERN_TEST_FLAGS="-O0" -DTALLOWFERN_SHARED_RUN=ON -DTALLOWFERN_TEST_BATCH=32
    cmake --build "$dir" -j "$jobs"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    status=0
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
    playStatus=0
    wait "$playPid" || playStatus=$?
    echo "--- the play-through (build/play)"
    cat "$playLog"
    [ "$playStatus" -eq 0 ] || { echo "The play-through failed (status $playStatus)."; status=1; }
    exit "$status"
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
