#!/usr/bin/env bash
# Installs what is missing, builds Velmora in Release, lays out its program
# folder (build-release/Velmora) and starts it. The build takes every core
# unless CMAKE_BUILD_PARALLEL_LEVEL names how many jobs may run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_missing $BUILD_PACKAGES
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF
cmake --build build-release
exec build-release/Velmora/velmora "$@"
