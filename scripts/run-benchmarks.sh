#!/usr/bin/env bash
# Builds and runs every benchmark (not part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_missing $BUILD_PACKAGES $BENCH_PACKAGES
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCHMARKS=ON
cmake --build build-bench
export QT_QPA_PLATFORM=offscreen
for bench in $(find build-bench/bench -type f -executable -name 'bench_*' | sort); do
    echo "== $bench"
    "$bench"
done
