#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds
# and runs the unit tests again under AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
zumova_ensure_packages

# The sources keep the formatter's layout (scripts/check_format.sh --apply).
scripts/check_format.sh

jobs=$(nproc)
export GIGACAGE_ENABLED=0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUMOVA_SANITIZE=ON -DZUMOVA_BENCH=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -L unit)
echo "All tests passed."
