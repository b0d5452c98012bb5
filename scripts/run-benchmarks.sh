#!/usr/bin/env bash
# Builds and runs every benchmark (not part of the tests), each against its
# baseline in the same run, and ends with one table: step, Velmora,
# baseline, ratio, goal, met. Run it on a quiet machine: every figure is a
# median of several runs (VELMORA_BENCH_REPETITIONS, 5 unless set), and the
# programs timed as processes print their spread too.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_missing $BUILD_PACKAGES $BENCH_PACKAGES
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCHMARKS=ON
cmake --build build-bench
# The same platform for every program, started or in-process alike.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
repetitions=${VELMORA_BENCH_REPETITIONS:-5}
results=build-bench/results
rm -rf "$results"
mkdir -p "$results"

# A program that times fresh processes itself: its lines, FIGURE lines among them.
processes() {
    local program=$1
    shift
    echo "== $program $*"
    "build-bench/bench/$program" "$@" | tee "$results/$(basename "$program").out"
}

# A Google Benchmark program: medians of the repetitions, kept as JSON.
gbench() {
    local program=$1 reps=$2
    shift 2
    echo "== $program"
    "build-bench/bench/$program" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$(basename "$program").json" --benchmark_out_format=json "$@"
}

processes app/bench_coldstart $((repetitions * 6 + 1))
processes booking/bench_open $((repetitions * 2 - 1))
gbench core/bench_core_listfiles "$repetitions"
gbench core/bench_core_workingcopy "$repetitions"
gbench core/bench_core_rows "$repetitions"
gbench core/bench_core_savelock "$repetitions"
gbench core/bench_core_takein 3
gbench core/bench_core_exchange 1
gbench booking/bench_booking 3
gbench booking/bench_sharing 1
gbench booking/bench_plan 1
processes kit/bench_listlayout
gbench kit/bench_longrow 1
gbench print/bench_print 3
gbench server/bench_server_open 1
gbench server/bench_server_save 1

echo
python3 scripts/bench-table.py "$results"
