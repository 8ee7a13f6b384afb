#!/usr/bin/env bash
# Checks that the C++ sources are laid out as the formatter lays them out.
#   scripts/check_format.sh          lists the files that differ, one a line, exits 1 if any
#   scripts/check_format.sh --apply  rewrites them in place
# Tables that read better by hand are fenced with "// clang-format off/on".
#
# The layout is that of one formatter version, the one scripts/packages.sh
# installs: another version lays some lines out differently, so whatever
# clang-format happens to be first on PATH is not asked.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "check_format: $formatter is not installed (scripts/packages.sh installs it)" >&2
  exit 2
fi
version=$("$formatter" --version)

sources() { git ls-files -z -- '*.cc' '*.h' '*.c' '*.cpp'; }

if [ "${1:-}" = "--apply" ]; then
  sources | xargs -0 -r -n 16 -P "$(nproc)" "$formatter" -i --style=file
  echo "check_format: formatted with $version"
  exit 0
fi

# Each batch of files writes its findings into a file of its own: the
# formatter runs in parallel, and parallel writers into one pipe would
# interleave their lines.
findings=$(mktemp -d)
trap 'rm -rf "$findings"' EXIT
export formatter findings
# shellcheck disable=SC2016  # expanded by the batch's own shell
sources | xargs -0 -r -n 32 -P "$(nproc)" bash -c '
  out=$(mktemp "$findings/batch.XXXXXX")
  "$formatter" --style=file --dry-run -- "$@" 2>"$out" || mv "$out" "$out.failed"' bash
# A layout that differs is a warning; a formatter that failed (a file it
# could not read, a style it could not parse) stops the check with its words.
failed=$(find "$findings" -name '*.failed' | head -n 1)
if [ -n "$failed" ]; then
  echo "check_format: $formatter failed:" >&2
  head -n 20 "$failed" >&2
  exit 2
fi

# The formatter names each file whose layout differs in its warnings.
differ=$(cat "$findings"/batch.* 2>/dev/null |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$differ" ]; then
  echo "check_format: these files differ from $version:"
  printf '%s\n' "$differ" | sed 's/^/  /'
  echo "check_format: run scripts/check_format.sh --apply"
  exit 1
fi
echo "check_format: every C++ file is laid out as $version lays it out"
