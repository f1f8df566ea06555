#!/usr/bin/env bash
# The interval between the program's pointer ticks as the X server sees them, with the strip
# held out and a client redrawing: the program talks to the server through tick_relay, which
# notes each QueryPointer request (the tick reads the pointer once), so nothing of the
# program is changed to measure it. Prints the intervals' median, 99th percentile and
# largest, in milliseconds. A figure, not a test.
#
#   bench/tick_interval.sh CASE [SECONDS [PROGRAM]]
#
#   4k       a 3840 x 2160 screen
#   1080     a 1920 x 1080 screen
#   refresh  as 4k, with a new desktop picture named every 4 s during the measurement
#
# SECONDS (default 30) is the measurement; PROGRAM defaults to the Release build's
# vantorel, tick_relay and root_pixmap are found beside it (build/release/bench/;
# cmake -DVANTOREL_BENCH=ON).
set -euo pipefail

case_=${1:-}
[[ $case_ =~ ^(4k|1080|refresh)$ ]] ||
    { echo "usage: bench/tick_interval.sh 4k|1080|refresh [SECONDS [PROGRAM]]" >&2; exit 2; }
seconds=${2:-30}
program=${3:-"$(dirname "$0")/../build/release/vantorel"}
tools="$(dirname "$0")/../build/release/bench"
[[ -x "$program" ]] || { echo "tick_interval: no program at $program (build it first)" >&2; exit 2; }
for t in tick_relay root_pixmap; do
    [[ -x "$tools/$t" ]] || { echo "tick_interval: no $tools/$t (configure with -DVANTOREL_BENCH=ON)" >&2; exit 2; }
done

me=tick_interval
work=$(mktemp -d)
pids=()
trap "exit 1" INT TERM
[[ $case_ == 1080 ]] && screen=1920x1080 || screen=3840x2160
source "$(dirname "$0")/../scripts/x11-desktop.sh"
trap end_started EXIT

start_desktop
server_display=${DISPLAY#:}
# The relay on a display number nobody uses.
relay=
for n in $(seq 200 400); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    relay=$n
    break
done
[[ -n $relay ]] || { echo "$me: no free display number for the relay" >&2; exit 1; }
"$tools/tick_relay" "$relay" "$server_display" >"$work/ticks" &
pids+=($!)
wait_until 10 test -S "/tmp/.X11-unix/X$relay"

start_clients

DISPLAY=":$relay" start_program "$program"
for pid in "${clients[@]}"; do use_client "$pid" "capturing rect" || true; done
push_until_strip_out
sleep 3

echo "case $case_, $screen, ${seconds} s; load $(cut -d' ' -f1-3 /proc/loadavg)"
from=$(wc -l <"$work/ticks")
end=$((SECONDS + seconds))
colour=0
while ((SECONDS < end)); do
    if [[ $case_ == refresh ]]; then
        colours=(204060 806040 408060 608040)
        "$tools/root_pixmap" "${colours[colour % 4]}"
        colour=$((colour + 1))
        sleep 4
    else
        sleep 1
    fi
done
to=$(wc -l <"$work/ticks")
overlay_shown || echo "$me: the strip went in during the measurement" >&2
[[ $case_ == refresh ]] && echo "desktop pictures named: $colour"

sed -n "$((from + 1)),${to}p" "$work/ticks" >"$work/measured"
span=$(awk 'NR == 1 { a = $1 } { b = $1 } END { print b - a }' "$work/measured")
awk 'NR > 1 { printf "%.3f\n", ($1 - last) * 1000 } { last = $1 }' "$work/measured" | sort -n | awk -v span="$span" '
    { d[++n] = $1 }
    END {
        if (n == 0) { print "no ticks seen"; exit 1 }
        printf "ticks %d (%.1f a second); interval p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
            n + 1, (span > 0 ? n / span : 0), d[int(0.50 * (n - 1)) + 1], d[int(0.99 * (n - 1)) + 1], d[n]
    }'
