#!/usr/bin/env bash
# Every GoogleTest test is a ctest entry of its own, but a sanitized test
# process takes a fifth of a second just to start, more than most tests
# take to run. So each executable runs once, all its tests in one process,
# and each test's entry reads its own part of that run:
#   shared-run.sh run <results> <executable>
#       runs every test of the executable once (ctest's "<name>.run" entry)
#   shared-run.sh result <results> <executable> --gtest_filter=<test> ...
#       one test's entry: prints that test's part of the run, with its status
#   shared-run.sh result <results> <executable> <other arguments>
#       anything else (listing the tests) goes to the executable as it is
# When the one run fails (a failed assertion, a crash, a leak found at exit),
# every test runs again in a process of its own, so a failure is reported
# against the test that caused it, as if each had always run alone.
set -uo pipefail
mode="$1" results="$2" exe="$3"
shift 3

# A test's name as a file name: parameterised tests hold slashes.
fileOf() { printf '%s/each/%s' "$results" "${1//\//%}"; }

# The lines of one test in a run's output, from its start to its verdict.
partOf() {
  awk -v t="$2" '
    $0 == "[ RUN      ] " t { on = 1 }
    on { print }
    on && (index($0, "[       OK ] " t " (") == 1 || index($0, "[  FAILED  ] " t " (") == 1 ||
           index($0, "[  SKIPPED ] " t " (") == 1) { exit }' "$1"
}

case "$mode" in
  run)
    rm -rf "$results"
    mkdir -p "$results/each"
    if "$exe" >"$results/all.log" 2>&1; then
      tail -3 "$results/all.log"
      touch "$results/passed"
      exit 0
    fi
    echo "The run of all tests at once failed; each test runs again on its own."
    tail -40 "$results/all.log"
    # The listing: suites unindented ("Suite."), tests indented, comments after '#'.
    failed=0
    while read -r test; do
      log="$(fileOf "$test")"
      "$exe" --gtest_filter="$test" >"$log.log" 2>&1
      status=$?
      echo "$status" >"$log.status"
      [ "$status" -eq 0 ] || failed=$((failed + 1))
    done < <("$exe" --gtest_list_tests | awk '
      /^[^ ]/ { suite = $1; next }
      { print suite $1 }')
    touch "$results/alone"
    if [ "$failed" -eq 0 ]; then
      # Each passes alone but not all together: one test leaves state behind
      # that another trips on. Failing here fails every test of the executable.
      echo "Every test passes on its own: a test depends on what another leaves behind."
      exit 1
    fi
    echo "$failed tests failed on their own; their entries show why."
    exit 0
    ;;
  result)
    filter="${1:-}"
    test="${filter#--gtest_filter=}"
    # With no results, or only an earlier build's (older than the
    # executable), the test runs on its own as it always did.
    if [ "$filter" = "$test" ] || [ ! "$results/each" -nt "$exe" ]; then
      exec "$exe" "$@"
    fi
    if [ -e "$results/passed" ]; then
      part="$(partOf "$results/all.log" "$test")"
      if [ -z "$part" ]; then
        echo "$test is not in the run of all tests of $(basename "$exe")."
        exit 1
      fi
      printf '%s\n' "$part"
      case "$(tail -1 <<<"$part")" in "[       OK ]"* | "[  SKIPPED ]"*) exit 0 ;; esac
      exit 1
    fi
    if [ -e "$results/alone" ]; then
      log="$(fileOf "$test")"
      [ -e "$log.status" ] || { echo "$test did not run on its own."; exit 1; }
      cat "$log.log"
      exit "$(cat "$log.status")"
    fi
    echo "The run of all tests of $(basename "$exe") did not finish."
    exit 1
    ;;
  *)
    echo "usage: $0 run|result <results> <executable> [arguments]" >&2
    exit 2
    ;;
esac
