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

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

# Polls a command until it succeeds, for at most $1 seconds.
wait_until() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < end)) || { echo "program_cpu: gave up waiting for: $*" >&2; exit 1; }
        sleep 0.05
    done
}

# The overlay: the program's screen-sized window, viewable.
overlay_shown() {
    local id
    for id in $(xwininfo -root -tree | awk '/"vantorel" "Vantorel"\)  1920x1080\+0\+0/ {print $1}'); do
        xwininfo -id "$id" | grep -q 'IsViewable' && return 0
    done
    return 1
}

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null &
pids+=($!)
exec 3>&-
wait_until 10 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'

if [[ $mode == strip ]]; then
    xterm -class RedTerm -name redterm -T Red -bg red -geometry 80x24+100+100 &
    pids+=($!)
    xterm -class YellowTerm -name yellowterm -T Yellow -bg yellow -geometry 90x30+900+200 &
    pids+=($!)
    xterm -class GreenTerm -name greenterm -T Clock -bg green -geometry 70x20+600+300 \
        -e sh -c 'while :; do date +%T.%N; sleep 0.04; done' &
    pids+=($!)
    clients=("${pids[@]: -3}")
fi

# A settled program: past its first start, whose welcome notice stays closed.
mkdir -p "$work/config/vantorel"
printf 'vantorel-defaults 1\n"ThankYouBanner" bool true\n' > "$work/config/vantorel/defaults"
XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" "$program" >"$work/output" 2>"$work/errors" &
program_pid=$!
pids+=("$program_pid")
wait_until 30 grep -q "recording started!" "$work/output"

if [[ $mode == strip ]]; then
    # Each client used in turn, the live one last, so that the program has a card of each.
    for pid in "${clients[@]}"; do
        window=$(xdotool search --sync --pid "$pid" | tail -n1)
        before=$(grep -c "capturing rect" "$work/output" || true)
        xdotool windowactivate --sync "$window" 2>/dev/null
        wait_until 30 sh -c "[ \$(grep -c 'capturing rect' '$work/output') -gt $before ]"
    done
    steps=(mousemove 400 540)
    for _ in $(seq 25); do steps+=(mousemove_relative -- -40 0 sleep 0.01); done
    end=$((SECONDS + 30))
    until xdotool "${steps[@]}" && sleep 0.5 && overlay_shown; do
        ((SECONDS < end)) || { echo "program_cpu: the strip did not come out" >&2; exit 1; }
    done
    # The pointer stays against the edge, within the strip, which stays out.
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
