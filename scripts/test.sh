#!/usr/bin/env bash
# Builds and runs every test: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the concurrency tests again under ThreadSanitizer, then a short run of each fuzz target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/test-deps.sh"
jobs="$(nproc)"

asan="$root/build/asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SANITIZE=ON >/dev/null
cmake --build "$asan" -j"$jobs"
ctest --test-dir "$asan" --output-on-failure -j"$jobs"

tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_TSAN=ON >/dev/null
cmake --build "$tsan" -j"$jobs" --target vantorel_concurrency_tests
ctest --test-dir "$tsan" --output-on-failure -j"$jobs"

"$root/scripts/fuzz.sh" 5
