#!/usr/bin/env bash
# Builds vantorel and runs it.
#
#   scripts/run.sh            on your X11 desktop when DISPLAY names one that answers; else
#                             the demo below
#   scripts/run.sh --demo     the demo even when there is a desktop
#
# The demo starts a private X server (Xvfb) with Openbox, a system tray (trayer) and three
# one-colour xterm windows, runs the real vantorel there, pushes the pointer against the left
# edge in small steps as a hand does, clicks a card of the strip, and writes screenshots of
# the desktop before, during and after into out/ (x11-before.png, x11-strip.png,
# x11-after.png); then it ends everything it started. The simulated desktop's runner is
# scripts/run-sim.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
demo=0
case "${1:-}" in
    --demo) demo=1 ;;
    "") ;;
    *) echo "usage: scripts/run.sh [--demo]  (scenarios: scripts/run-sim.sh)" >&2; exit 2 ;;
esac
"$root/scripts/deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantorel-x11 >/dev/null
program="$build/vantorel"

if [[ $demo == 0 && -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    exec "$program"
fi
[[ $demo == 1 ]] || echo "run: no X11 display answers; showing the demo on a private X server" >&2

work=$(mktemp -d)
out="$root/out"
mkdir -p "$out"
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Polls a command until it succeeds, for at most $1 seconds.
wait_until() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < end)) || { echo "run: gave up waiting for: $*" >&2; return 1; }
        sleep 0.05
    done
}
screenshot() { xwd -root -silent | convert xwd:- "png:$out/$1"; echo "run: wrote out/$1"; }
said() { grep -q -- "$1" "$work/output"; }
# The overlay: the program's screen-sized window, viewable.
overlay_shown() {
    local id
    for id in $(xwininfo -root -tree | awk '/"vantorel" "Vantorel"\)  1920x1080\+0\+0/ {print $1}'); do
        xwininfo -id "$id" | grep -q 'IsViewable' && return 0
    done
    return 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null &
pids+=($!)
exec 3>&-
wait_until 10 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)

window_of() { xdotool search --sync --pid "$1" 2>/dev/null | tail -n1; }
xterm -class RedTerm -name redterm -T Red -bg red -geometry 80x24+100+100 &
pids+=($!); red=$!
xterm -class GreenTerm -name greenterm -T Green -bg green -geometry 70x20+600+300 &
pids+=($!); green=$!
xterm -class YellowTerm -name yellowterm -T Yellow -bg yellow -geometry 90x30+900+200 &
pids+=($!); yellow=$!
windows=("$(window_of $red)" "$(window_of $green)" "$(window_of $yellow)")

# A settled program (past its first start) with settings of its own.
mkdir -p "$work/config/vantorel"
printf 'vantorel-defaults 1\n"ThankYouBanner" bool true\n' >"$work/config/vantorel/defaults"
XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" "$program" >"$work/output" 2>"$work/errors" &
pids+=($!)
wait_until 30 said "recording started!"

# Each client used in turn, so that the program has a picture of each.
for pair in "0 RedTerm" "1 GreenTerm" "2 YellowTerm" "0 RedTerm"; do
    set -- $pair
    before=$(grep -c ") $2 " "$work/output" || true)
    xdotool windowactivate --sync "${windows[$1]}" 2>/dev/null
    wait_until 30 sh -c "[ \$(grep -c ') $2 ' '$work/output') -gt $before ]"
done
screenshot x11-before.png

# A push that opens the strip only part of the way lets it slide back: push again (once the
# overlay shows, from where the pointer is) until the strip stays out.
push() {
    local steps=()
    [[ ${1:-} == fresh ]] && steps+=(mousemove 400 540)
    for _ in $(seq 25); do steps+=(mousemove_relative -- -40 0 sleep 0.01); done
    xdotool "${steps[@]}"
}
end=$((SECONDS + 30))
mode=fresh
until push $mode && sleep 0.5 && overlay_shown && sleep 2 && overlay_shown; do
    ((SECONDS < end)) || { echo "run: the strip did not come out:" >&2; cat "$work/errors" >&2; exit 1; }
    overlay_shown && mode=on || mode=fresh
done
screenshot x11-strip.png

# A click on the lowest card (the green client, half hidden under the yellow one) brings it
# to the front.
xdotool mousemove 180 700 click 1
wait_until 10 said "clicked on app!"
xdotool mousemove 960 540
sleep 2
screenshot x11-after.png
echo "run: the program said:"
grep -v 'frameSize changed\|capturing rect' "$work/output" | sed 's/^/    /' | head -40
