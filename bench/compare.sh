#!/usr/bin/env bash
# The running program against a reference that does only the unavoidable part of its job, in
# one X server (Xvfb with Openbox), the two measured in turn, round after round: each one's
# CPU time (user + system, from /proc, in percent of one core), the server's CPU time over the
# same stretch, the wake-ups a second (context switches of all its threads) and the peak
# memory (VmHWM); then each ratio, program over reference, as the median of the rounds with
# their range. A figure, not a test.
#
#   bench/compare.sh CASE [SECONDS [ROUNDS [PROGRAM]]]
#
#   idle    the program on a still screen          against reference_pointer_poll
#   in      the strip in, the front client           against reference_monitor_fetch
#           redrawing 25 times a second               at 5 fps
#   live    the strip held out, the front client    against reference_monitor_fetch
#           redrawing 25 times a second
#   other   the strip held out, the front client    against reference_monitor_fetch
#           still, another printing 25 lines a second
#   static  the strip held out on a still screen    against the program itself, idle
#   panel   the welcome panel up on a still screen  against the program itself, idle
#           (the program started with fresh settings)
#   4k      as live, on a 3840 x 2160 screen         against reference_monitor_fetch
#
# SECONDS (default 20) is each measurement, ROUNDS (default 3) the number of pairs; PROGRAM
# defaults to the Release build's vantorel, the references are found beside it
# (build/release/bench/; cmake -DVANTOREL_BENCH=ON).
set -euo pipefail

case_=${1:-}
[[ $case_ =~ ^(idle|in|live|other|static|panel|4k)$ ]] ||
    { echo "usage: bench/compare.sh idle|in|live|other|static|panel|4k [SECONDS [ROUNDS [PROGRAM]]]" >&2; exit 2; }
seconds=${2:-20}
rounds=${3:-3}
program=${4:-"$(dirname "$0")/../build/release/vantorel"}
references="$(dirname "$program")/bench"
[[ -x "$program" ]] || { echo "compare: no program at $program (build it first)" >&2; exit 2; }
for r in pointer_poll monitor_fetch; do
    [[ -x "$references/reference_$r" ]] ||
        { echo "compare: no $references/reference_$r (configure with -DVANTOREL_BENCH=ON)" >&2; exit 2; }
done

me=compare
work=$(mktemp -d)
pids=()
trap "exit 1" INT TERM
[[ $case_ == 4k ]] && screen=3840x2160
source "$(dirname "$0")/../scripts/x11-desktop.sh"
trap end_started EXIT

start_desktop
clients=()
start_client RedTerm Red red 80x24+100+100
clients+=($!)
start_client YellowTerm Yellow yellow 90x30+900+200
clients+=($!)
if [[ ! $case_ =~ ^(static|idle|panel)$ ]]; then
    start_client GreenTerm Clock green 70x20+600+300 sh -c 'while :; do date +%T.%N; sleep 0.04; done'
    clock=$!
    # The live client in front, or behind the others.
    [[ $case_ == other ]] && clients=("$clock" "${clients[@]}") || clients+=("$clock")
fi
for pid in "${clients[@]}"; do xdotool search --sync --pid "$pid" >/dev/null 2>&1; done

# Ends a process this script started and takes it off the list.
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    local kept=() p
    for p in "${pids[@]}"; do [[ $p == "$1" ]] || kept+=("$p"); done
    pids=("${kept[@]}")
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n}'; }

# Measures the process with this pid for $seconds: "CPU SERVER-CPU WAKEUPS PEAK-MB".
measure() {
    local pid=$1 t0 s0 w0 a b t1 s1 w1 hz
    hz=$(getconf CLK_TCK)
    sleep 3
    kill -0 "$pid" 2>/dev/null || { echo "compare: the measured process ended:" >&2; cat "$work/errors" >&2; exit 1; }
    t0=$(ticks "$pid") s0=$(ticks "$server_pid") w0=$(switches "$pid") a=$(date +%s.%N)
    sleep "$seconds"
    t1=$(ticks "$pid") s1=$(ticks "$server_pid") w1=$(switches "$pid") b=$(date +%s.%N)
    awk -v t=$((t1 - t0)) -v s=$((s1 - s0)) -v w=$((w1 - w0)) -v hz="$hz" -v a="$a" -v b="$b" \
        -v k="$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")" \
        'BEGIN { d = b - a; printf "%.3f %.3f %.1f %.1f\n", 100 * t / hz / d, 100 * s / hz / d, w / d, k / 1024 }'
}

# The program, set up as MODE (idle, strip: the strip held out, panel: its welcome panel up),
# measured.
program_run() {
    local mode=$1 pid
    # The last round's push left the pointer at the edge: a program started there sees the
    # strip coming out before it has taken any picture.
    xdotool mousemove $((${screen%x*} / 2)) $((${screen#*x} / 2))
    if [[ $mode == panel ]]; then start_program "$program" fresh; else start_program "$program"; fi
    case $mode in
        strip | in)
            # The clients used in turn, the live one last: the front window the capture follows.
            for pid in "${clients[@]}"; do use_client "$pid" "capturing rect"; done
            [[ $mode == strip ]] && push_until_strip_out
            ;;
        panel) wait_until 30 panel_shown || { cat "$work/errors" >&2; exit 1; } ;;
    esac
    measure "$program_pid"
    if [[ $mode == strip ]] && ! overlay_shown; then echo "compare: the strip went in during the measurement" >&2; exit 1; fi
    if [[ $mode == panel ]] && ! panel_shown; then echo "compare: the panel went during the measurement" >&2; exit 1; fi
    stop "$program_pid"
}

reference_run() {
    local size=${screen/x/ }
    case $case_ in
        idle) "$references/reference_pointer_poll" & ;;
        static | panel) program_run idle; return ;;
        in) "$references/reference_monitor_fetch" $size 0 0 5 & ;;
        *) "$references/reference_monitor_fetch" $size & ;;
    esac
    local pid=$!
    pids+=("$pid")
    measure "$pid"
    stop "$pid"
}

mode=strip
[[ $case_ =~ ^(idle|in|panel)$ ]] && mode=$case_
results=()
echo "case $case_, $screen, ${seconds} s a measurement, $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; r++)); do
    p=$(program_run "$mode")
    q=$(reference_run)
    results+=("$p $q")
    read -r pc ps pw pm <<<"$p"
    read -r qc qs qw qm <<<"$q"
    printf 'round %d: program %.2f %% (server %.2f %%, %.0f wake-ups/s, %.0f MB); reference %.2f %% (server %.2f %%, %.0f wake-ups/s, %.0f MB)\n' \
        "$r" "$pc" "$ps" "$pw" "$pm" "$qc" "$qs" "$qw" "$qm"
done
printf '%s\n' "${results[@]}" | awk "$(cat "$(dirname "$0")/medians.awk")"'
    {
        n++
        pc[n] = $1; qc[n] = $5; own[n] = $5 > 0 ? $1 / $5 : 0
        both[n] = ($5 + $6) > 0 ? ($1 + $2) / ($5 + $6) : 0
        wake[n] = $7 > 0 ? $3 / $7 : 0; peak[n] = $4
    }
    END {
        show("program CPU %", pc, n, 2, ""); show("reference CPU %", qc, n, 2, "")
        show("ratio, own CPU", own, n, 2, ""); show("ratio, with the server", both, n, 2, "")
        show("ratio, wake-ups", wake, n, 2, ""); show("program peak MB", peak, n, 2, "")
    }'
