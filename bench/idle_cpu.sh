#!/usr/bin/env bash
# The running program's idle cost: vantorel on a static 1920 x 1080 X screen (Xvfb with
# Openbox, nothing moving, the program past its first start), its CPU time (user + system, from /proc) over a stretch of real
# time, in percent of one core. A figure, not a test.
#
#   bench/idle_cpu.sh [SECONDS [PROGRAM]]
#
# SECONDS defaults to 10 (60 for the figure the project quotes); PROGRAM to the Release
# build's vantorel (build/release/vantorel; cmake -B build/release -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail

seconds=${1:-10}
program=${2:-"$(dirname "$0")/../build/release/vantorel"}
[[ -x "$program" ]] || { echo "idle_cpu: no program at $program (build it first)" >&2; exit 2; }
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "idle_cpu: SECONDS must be a whole number" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "idle_cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

# A settled program: past its first start, whose welcome notice stays closed.
mkdir -p "$work/config/vantorel"
printf 'vantorel-defaults 1\n"ThankYouBanner" bool true\n' > "$work/config/vantorel/defaults"
XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" "$program" >/dev/null 2>"$work/errors" &
program_pid=$!
pids+=("$program_pid")

cpu_ticks() { awk '{print $14 + $15}' "/proc/$program_pid/stat"; }
# Settle: start-up work (reading the pictures, the first scene) is not idle time.
sleep 3
kill -0 "$program_pid" 2>/dev/null || { echo "idle_cpu: the program ended:" >&2; cat "$work/errors" >&2; exit 1; }
ticks_per_second=$(getconf CLK_TCK)
start_ticks=$(cpu_ticks)
start_time=$(date +%s.%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_time=$(date +%s.%N)
awk -v t="$((end_ticks - start_ticks))" -v hz="$ticks_per_second" -v a="$start_time" -v b="$end_time" \
    'BEGIN { printf "idle CPU: %.2f %% of a core over %.1f s (%d ticks)\n", 100 * t / hz / (b - a), b - a, t }'
