#!/usr/bin/env bash
# tools/install-deps.sh on a machine where it cannot install: not root and no
# sudo. It names the missing packages and the command to install them, and
# says nothing when nothing is missing.
#   install_deps_test.sh [ignored]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of the script beside a list of our own, and a PATH with only what it
# calls, an id that says "not root" and no sudo.
mkdir -p "$work/tools" "$work/bin"
cp "$here/tools/install-deps.sh" "$work/tools/"
for tool in dirname grep dpkg-query apt-get; do
  if path="$(command -v "$tool")"; then ln -s "$path" "$work/bin/$tool"; fi
done
printf '#!/bin/sh\necho 1000\n' > "$work/bin/id"
chmod +x "$work/bin/id"
run() {
  printf '%s\n' "$@" > "$work/tools/debian-packages.txt"
  PATH="$work/bin" "$BASH" "$work/tools/install-deps.sh" > "$work/out" 2> "$work/err"
}

# bash is installed wherever this runs; the other name belongs to no package.
if ! run "# comment" bash; then fail "nothing missing, yet it failed: $(cat "$work/err")"; fi
[ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "nothing missing, yet it spoke"

if run bash no-such-package-tallowfern; then fail "a missing package and no sudo, yet it succeeded"; fi
grep -q "command not found" "$work/err" && fail "it called a command that is not there: $(cat "$work/err")"
grep -qx "These Debian packages are missing: no-such-package-tallowfern" "$work/err" || fail "no list: $(cat "$work/err")"
grep -qx "  apt-get update && apt-get install --no-install-recommends no-such-package-tallowfern" "$work/err" ||
  fail "no install command: $(cat "$work/err")"
echo "ok"
