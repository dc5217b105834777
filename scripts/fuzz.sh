#!/usr/bin/env bash
# Builds the fuzz targets with clang in a build directory of their own and runs each one for a
# while over a copy of its seed corpus. A crash, leak, timeout or out-of-memory fails the
# script and leaves the input that caused it under BUILD_DIR/run/TARGET/artifacts.
# Inputs may grow to 64 KiB for the package and part targets (parts of that size make the
# reader refill its buffer, which fuzzing builds keep tiny, many times) and 4 KiB for formulas.
# usage: scripts/fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/clang-fuzz}
seconds=${2:-60}
targets=(workbook_load workbook_parts sheet_scan formula)
[ $# -gt 2 ] && targets=("${@:3}")

launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_FUZZ=ON "${launcher[@]}" \
    -DVANTREL_BUILD_GUI=OFF -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

for t in "${targets[@]}"; do
    work="$dir/run/$t"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp fuzz/corpus/"$t"/* "$work/corpus/"
    dict=fuzz/xlsx.dict max_len=65536
    [ "$t" = formula ] && dict=fuzz/formula.dict max_len=4096
    echo "Fuzzing $t for $seconds s"
    if ! "$dir/fuzz/${t}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2560 -timeout=10 \
        -max_len="$max_len" \
        -dict="$dict" -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
        >"$work/log.txt" 2>&1; then
        tail -n 60 "$work/log.txt"
        echo "fuzz target $t failed; its input is in $work/artifacts" >&2
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/log.txt" | tr '\n' ' '
    echo
done
