#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 5), all at once, starting from
# its seed corpus. What a run finds new goes to a temporary folder, not into the repository;
# an input that breaks a target is kept as build/fuzz/crash-<target>-*. Fails when any does.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-5}"
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
      -DCMAKE_CXX_COMPILER=clang++ -DVANTOREL_FUZZ=ON -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pids=()
names=()
for seeds in "$root"/tests/fuzz/*/; do
    name="$(basename "$seeds")"
    mkdir -p "$work/$name"
    "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/crash-$name-" "$work/$name" "$seeds" >"$work/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/${names[$i]}.log")"
        echo "fuzz ${names[$i]}: no failure in ${seconds} s (${rate} runs a second)"
    else
        echo "fuzz ${names[$i]}: FAILED"
        tail -n 40 "$work/${names[$i]}.log"
        failed=1
    fi
done
exit "$failed"
