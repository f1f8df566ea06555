#!/usr/bin/env bash
# How soon the strip shows, the first push after the program's start against later ones: on
# Xvfb with Openbox at 1920 x 1080 and three xterms (one printing 25 lines a second), the
# program is started STARTS times; each time push_timing pushes the left edge PUSHES times and
# times each push from the pointer's arrival at the edge to the overlay's map and to its first
# pixels on the screen. Prints every push, then the medians and ranges of the first pushes and
# of the later ones. A figure, not a test.
#
#   bench/push_timing.sh [STARTS [PUSHES [PROGRAM]]]
#
# STARTS defaults to 5, PUSHES to 4; PROGRAM to the Release build's vantorel, push_timing is
# found beside it (build/release/bench/; cmake -DVANTOREL_BENCH=ON).
set -euo pipefail

starts=${1:-5}
pushes=${2:-4}
program=${3:-"$(dirname "$0")/../build/release/vantorel"}
tool="$(dirname "$program")/bench/push_timing"
[[ -x "$program" ]] || { echo "push_timing: no program at $program (build it first)" >&2; exit 2; }
[[ -x "$tool" ]] || { echo "push_timing: no $tool (configure with -DVANTOREL_BENCH=ON)" >&2; exit 2; }

me=push_timing
work=$(mktemp -d)
pids=()
trap "exit 1" INT TERM
source "$(dirname "$0")/../scripts/x11-desktop.sh"
trap end_started EXIT

start_desktop
start_clients

echo "$starts starts, $pushes pushes each; load $(cut -d' ' -f1-3 /proc/loadavg)"
lines=()
for ((s = 1; s <= starts; s++)); do
    xdotool mousemove 960 540
    start_program "$program"
    for pid in "${clients[@]}"; do use_client "$pid" "capturing rect"; done
    while read -r line; do
        echo "start $s, $line"
        lines+=("$line")
    done < <("$tool" "$pushes")
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
done
printf '%s\n' "${lines[@]}" | awk "$(cat "$(dirname "$0")/medians.awk")"'
    / map .* pixels / {
        gsub(/[:,]/, "")
        if ($2 == 1) { fm[++f] = $4; fp[f] = $7 } else { lm[++l] = $4; lp[l] = $7 }
    }
    END {
        show("first push, map", fm, f, 1, " ms"); show("first push, pixels", fp, f, 1, " ms")
        show("later pushes, map", lm, l, 1, " ms"); show("later pushes, pixels", lp, l, 1, " ms")
    }'
