#!/usr/bin/env bash
# Builds the end-to-end programs of the sanitizer build (build-asan) and runs
# the e2e label there. The tests' registrations preload the sanitizer's runtime
# into every process they start, so that WebKit's web and network processes
# can load the sanitized renderer module. Arguments go to ctest, for example
# -R main_program_e2e. Not part of ./test.sh, which it would make much longer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${ZUMOVA_JOBS:-$(nproc)}
export GIGACAGE_ENABLED=0

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUMOVA_SANITIZE=ON -DZUMOVA_BENCH=OFF
cmake --build build-asan -j"$jobs" --target e2e_programs
cd build-asan
UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -L e2e "$@"
