#!/usr/bin/env bash
# Installs what is missing, builds, and starts zumova on the bundled pages.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
zumova_ensure_packages

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

exe=build/bin/zumova
if [ ! -x "$exe" ]; then
  echo "run.sh: the main program was not built." >&2
  exit 1
fi

# The bundled sample setup has no analytics collector; events stay local
# unless ZUMOVA_ANALYTICS_URL names one.
export ZUMOVA_ANALYTICS_URL="${ZUMOVA_ANALYTICS_URL:-http://127.0.0.1:9/}"

# Some virtual machines refuse the script engine's memory hardening
# ("gigacage"); it is turned off only once a start has shown that.
marker=build/.gigacage-off
[ -f "$marker" ] && export GIGACAGE_ENABLED=0

start() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a "$exe" "$@"
  else
    "$exe" "$@"
  fi
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
start "$@" 2> >(tee "$log" >&2) || status=$?
if [ ! -f "$marker" ] && grep -q "Disabling Primitive gigacage is forbidden" "$log"; then
  touch "$marker"
  export GIGACAGE_ENABLED=0
  echo "run.sh: starting again with the script engine's gigacage turned off." >&2
  status=0
  start "$@" || status=$?
fi
exit "$status"
