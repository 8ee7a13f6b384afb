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
  echo "run.sh: the main program zumova is not built yet; nothing to start." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$exe" "$@"
fi
exec "$exe" "$@"
