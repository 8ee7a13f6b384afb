#!/usr/bin/env bash
# Checks that the C++ sources are laid out as the formatter lays them out.
#   scripts/check_format.sh          lists the files that differ, exits 1 if any
#   scripts/check_format.sh --apply  rewrites them in place
# Tables that read better by hand are fenced with "// clang-format off/on".
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null; then
  echo "check_format: $formatter is not installed (scripts/packages.sh installs it)" >&2
  exit 2
fi

if [ "${1:-}" = "--apply" ]; then
  git ls-files -z -- '*.cc' '*.h' '*.c' '*.cpp' | xargs -0 -r -n 16 -P "$(nproc)" "$formatter" -i --style=file
  echo "check_format: formatted with $("$formatter" --version)"
  exit 0
fi

# The formatter names each file whose layout differs in its warnings.
differ=$(git ls-files -z -- '*.cc' '*.h' '*.c' '*.cpp' |
  xargs -0 -r -n 32 -P "$(nproc)" "$formatter" --style=file --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$differ" ]; then
  echo "check_format: these files differ from $("$formatter" --version):"
  printf '%s\n' "$differ" | sed 's/^/  /'
  echo "check_format: run scripts/check_format.sh --apply"
  exit 1
fi
echo "check_format: every C++ file is laid out as $("$formatter" --version) lays it out"
