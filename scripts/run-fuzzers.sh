#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer (address and
# undefined-behaviour sanitizers on) and runs them one after another, each for
# the given number of seconds, starting from its committed corpus.
#
#   bash scripts/run-fuzzers.sh SECONDS [TARGET...]
#
# Targets: rows bookingrow password inifile merge search workingcopy sheet history (all
# when none is named). New inputs collect in build-fuzz/corpus/<target>; a
# crash leaves its input in build-fuzz/artifacts and ends the script with a
# failure. With
# VELMORA_FUZZ_MERGE=1 each committed corpus is replaced afterwards by the
# smallest set of inputs that covers as much as the old one and the new finds.
# VELMORA_FUZZ_FLAGS adds libFuzzer options (e.g. "-fork=1 -ignore_crashes=1"
# to keep going past a known crash).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_missing $BUILD_PACKAGES clang-14 libclang-rt-14-dev

seconds=${1:?usage: run-fuzzers.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(rows bookingrow password inifile merge search workingcopy sheet history)

build=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELMORA_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# The targets write their scratch files at every run: memory is faster.
scratch=$(mktemp -d "${VELMORA_FUZZ_TMP:-/dev/shm}/velmora-fuzz.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts" "$build/logs"

failed=0
for target in "${targets[@]}"; do
    committed=tests/fuzz/corpus/$target
    found=$build/corpus/$target
    mkdir -p "$found"
    log=$build/logs/$target.log
    echo "== $target: ${seconds}s"
    if ! TMPDIR=$scratch nice -n 10 "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" ${VELMORA_FUZZ_FLAGS:-} "$found" "$committed" >"$log" 2>&1; then
        echo "   FAILED, see $log and $build/artifacts"
        failed=1
        continue
    fi
    # Final figures; a run with -fork prints its progress lines instead.
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" |
        sed 's/^stat::/   /' || grep -E '^#[0-9]+: cov' "$log" | tail -n 1 | sed 's/^/   /' || true
    echo "   corpus: $(find "$committed" "$found" -type f | wc -l) files"
    if [ "${VELMORA_FUZZ_MERGE:-0}" = 1 ]; then
        merged=$build/merged/$target
        rm -rf "$merged" && mkdir -p "$merged"
        TMPDIR=$scratch "$build/tests/fuzz/fuzz_$target" -merge=1 -max_len=4096 "$merged" "$committed" "$found" \
            >>"$log" 2>&1
        rm -rf "$committed" && mv "$merged" "$committed"
        echo "   merged corpus: $(ls "$committed" | wc -l) files, $(du -sk "$committed" | cut -f1) KB"
    fi
done
exit $failed
