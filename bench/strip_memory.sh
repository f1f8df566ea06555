#!/usr/bin/env bash
# Where the running program's memory goes around a show of the strip: its resident memory
# (VmRSS) with its parts (anonymous, shared memory such as the capture's MIT-SHM segments,
# files) and its mappings of 4 MB and more, on a still screen, with the strip held out and
# after it went in, and the peak (VmHWM). One Xvfb + Openbox with three xterm clients, one
# redrawing 25 times a second, as bench/compare.sh's live case. A figure, not a test.
#
#   bench/strip_memory.sh [WIDTHxHEIGHT [PROGRAM]]
#
# The screen defaults to 3840x2160; PROGRAM to the Release build's vantorel.
set -euo pipefail

screen=${1:-3840x2160}
program=${2:-"$(dirname "$0")/../build/release/vantorel"}
[[ -x "$program" ]] || { echo "strip_memory: no program at $program (build it first)" >&2; exit 2; }

me=strip_memory
work=$(mktemp -d)
pids=()
trap "exit 1" INT TERM
source "$(dirname "$0")/../scripts/x11-desktop.sh"
trap end_started EXIT

# One line of the program's memory in MB, then its large mappings.
report() {
    awk -v what="$1" '/^(VmRSS|VmHWM|RssAnon|RssShmem|RssFile):/ {v[$1] = $2 / 1024}
        END {printf "%s: resident %.1f MB (anonymous %.1f, shared memory %.1f, files %.1f), peak %.1f MB\n",
             what, v["VmRSS:"], v["RssAnon:"], v["RssShmem:"], v["RssFile:"], v["VmHWM:"]}' "/proc/$program_pid/status"
    awk '/^[0-9a-f]+-[0-9a-f]+ / {name = $6 ? $6 : "anonymous"}
        /^Rss:/ && $2 >= 4096 {printf "    %6.1f MB %s\n", $2 / 1024, name}' "/proc/$program_pid/smaps"
}

start_desktop
start_clients
middle="$((${screen%x*} / 2)) $((${screen#*x} / 2))"
xdotool mousemove $middle
start_program "$program"
for pid in "${clients[@]}"; do use_client "$pid" "capturing rect"; done
sleep 2
report "still screen"
push_until_strip_out
sleep 3
report "strip held out"
# The pointer leaves the edge: the strip goes in and the overlay is unmapped.
xdotool mousemove $middle
end=$((SECONDS + 10))
while overlay_shown; do
    ((SECONDS < end)) || { echo "$me: the strip did not go in" >&2; exit 1; }
    sleep 0.1
done
sleep 3
report "strip gone in"
