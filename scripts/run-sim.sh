#!/usr/bin/env bash
# Builds the program and runs it on the simulated desktop described by a scenario.
# Usage: scripts/run-sim.sh [SCENARIO] [vantorel-sim options...]; snapshots are written to out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantorel-sim >/dev/null
scenario="${1:-$root/examples/start.scenario}"
shift || true
# Snapshots go to out/ unless the caller names another folder.
mkdir -p "$root/out"
exec "$build/vantorel-sim" --out "$root/out" "$@" "$scenario"
