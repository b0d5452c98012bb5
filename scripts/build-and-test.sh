#!/usr/bin/env bash
# Installs what is missing, builds Velmora with its tests under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test
# headless; any sanitizer report fails its test. CMAKE_BUILD_PARALLEL_LEVEL,
# when set, limits the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_missing $BUILD_PACKAGES $TEST_PACKAGES
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DVELMORA_SANITIZE=ON
cmake --build build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j2
