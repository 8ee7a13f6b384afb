#!/usr/bin/env bash
# Run by hand (it needs the npm registry): checks scripts/breakpad.sh against
# an empty dependency cache and a home folder nobody can write.
#  1. Two runs at once both succeed, and the ready folder, once there, never
#     goes away while the other runs.
#  2. With a registry that cannot be reached, npm's own error is shown.
# Usage: scripts/tests/breakpad_fetch_by_hand.sh [path/to/breakpad.sh]
set -uo pipefail

script="${1:-$(dirname "$0")/../breakpad.sh}"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A home folder that cannot be made (even for root): npm must not need it.
export HOME=/dev/null/home
export ZUMOVA_DEPS_CACHE="$root/cache"
ready="$ZUMOVA_DEPS_CACHE/minidump-0.26.0/.ready"

bash "$script" >"$root/a.out" 2>"$root/a.err" & a=$!
bash "$script" >"$root/b.out" 2>"$root/b.err" & b=$!
seen=0
while kill -0 "$a" 2>/dev/null || kill -0 "$b" 2>/dev/null; do
  if [ -f "$ready" ]; then
    seen=1
  elif [ "$seen" = 1 ]; then
    fail "the ready folder went away while the other run went on"
    break
  fi
  sleep 0.05
done
wait "$a" || fail "first run: exit $? ($(cat "$root/a.err"))"
wait "$b" || fail "second run: exit $? ($(cat "$root/b.err"))"
[ "$(cat "$root/a.out")" = "$(cat "$root/b.out")" ] || fail "the runs name different folders"
[ -f "$(cat "$root/a.out")/deps/breakpad/src/client/linux/handler/exception_handler.cc" ] ||
  fail "no sources in $(cat "$root/a.out")"

export ZUMOVA_DEPS_CACHE="$root/unreachable"
npm_config_registry=http://127.0.0.1:9/ npm_config_fetch_retries=0 \
  bash "$script" >/dev/null 2>"$root/c.err" && fail "a fetch from nowhere succeeded"
grep -q 'ECONNREFUSED' "$root/c.err" || fail "npm's error not shown: $(cat "$root/c.err")"

[ "$failed" = 0 ] && echo "PASS"
exit "$failed"
