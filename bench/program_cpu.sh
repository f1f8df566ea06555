#!/usr/bin/env bash
# The running program's cost on a 1920 x 1080 X screen (Xvfb with Openbox, the program past
# its first start): its CPU time (user + system, from /proc) over a stretch of real time, in
# percent of one core, and its peak memory (VmHWM). A figure, not a test.
#
#   bench/program_cpu.sh idle  [SECONDS [PROGRAM]]   nothing moves on the screen
#   bench/program_cpu.sh strip [SECONDS [PROGRAM]]   the strip held out at the left edge over
#                                                    three clients, one of them redrawing 25
#                                                    times a second, so that its card is live
#
# SECONDS defaults to 10 (60 for the figures the project quotes); PROGRAM to the Release
# build's vantorel (build/release/vantorel; cmake -B build/release -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail

mode=${1:-}
[[ $mode == idle || $mode == strip ]] || { echo "usage: bench/program_cpu.sh idle|strip [SECONDS [PROGRAM]]" >&2; exit 2; }
seconds=${2:-10}
program=${3:-"$(dirname "$0")/../build/release/vantorel"}
[[ -x "$program" ]] || { echo "program_cpu: no program at $program (build it first)" >&2; exit 2; }
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "program_cpu: SECONDS must be a whole number" >&2; exit 2; }

me=program_cpu
work=$(mktemp -d)
pids=()
trap "exit 1" INT TERM
source "$(dirname "$0")/../scripts/x11-desktop.sh"
trap end_started EXIT

start_desktop
[[ $mode == strip ]] && start_clients
start_program "$program"

if [[ $mode == strip ]]; then
    # Each client used in turn, the live one last, so that the program has a card of each.
    for pid in "${clients[@]}"; do use_client "$pid" "capturing rect"; done
    # The pointer stays against the edge, within the strip, which stays out.
    push_until_strip_out
fi

cpu_ticks() { awk '{print $14 + $15}' "/proc/$program_pid/stat"; }
# Settle: start-up work (reading the pictures, the first scene, the strip sliding out) is not
# part of the figure.
sleep 3
kill -0 "$program_pid" 2>/dev/null || { echo "program_cpu: the program ended:" >&2; cat "$work/errors" >&2; exit 1; }
ticks_per_second=$(getconf CLK_TCK)
start_ticks=$(cpu_ticks)
start_time=$(date +%s.%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_time=$(date +%s.%N)
if [[ $mode == strip ]] && ! overlay_shown; then
    echo "program_cpu: the strip went in during the measurement" >&2
    exit 1
fi
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$program_pid/status")
awk -v m="$mode" -v t="$((end_ticks - start_ticks))" -v hz="$ticks_per_second" -v a="$start_time" -v b="$end_time" \
    -v k="$peak" 'BEGIN { printf "%s CPU: %.2f %% of a core over %.1f s (%d ticks); peak memory %.1f MB\n",
                          m, 100 * t / hz / (b - a), b - a, t, k / 1024 }'
