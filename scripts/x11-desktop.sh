# A private X desktop with the program on it, for scripts/run.sh's demo and bench/program_cpu.sh
# (sourced, not run). The caller sets `me` (the name its messages start with) and `work` (a
# folder of its own), and keeps an array `pids` of what it started, which it ends in reverse.
# `screen` (WIDTHxHEIGHT) may name the screen's size; 1920x1080 by default.
screen=${screen:-1920x1080}

# Ends what the caller started, the last first, and removes its folder: the caller's EXIT trap
# (`trap end_started EXIT`, set before anything is started).
end_started() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# Polls a command until it succeeds, for at most $1 seconds.
wait_until() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < end)) || { echo "$me: gave up waiting for: $*" >&2; return 1; }
        sleep 0.05
    done
}

# The overlay: the program's screen-sized window, viewable.
overlay_shown() {
    local id
    for id in $(xwininfo -root -tree | awk -v size=" $screen+0+0" '/"vantorel" "Vantorel"\)/ && index($0, size) {print $1}'); do
        xwininfo -id "$id" | grep -q 'IsViewable' && return 0
    done
    return 1
}

# A panel of the program (a window of its class, neither the overlay nor as small as the tray
# icon), viewable.
panel_shown() {
    local id
    for id in $(xwininfo -root -tree | awk '/"vantorel" "Vantorel"\)/ {print $1}'); do
        xwininfo -id "$id" | awk -v screen="$screen" '
            /Width:/ {w = $2} /Height:/ {h = $2} /IsViewable/ {v = 1}
            END {exit !(v && w > 100 && h > 100 && w "x" h != screen)}' && return 0
    done
    return 1
}

# Xvfb with a screen of $screen on a free display number, and Openbox on it; exports DISPLAY
# and puts the server's pid in $server_pid.
start_desktop() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 2>/dev/null &
    server_pid=$!
    pids+=($!)
    exec 3>&-
    wait_until 10 test -s "$work/display"
    export DISPLAY=":$(head -n1 "$work/display")"
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'
}

# A one-colour xterm: start_client CLASS TITLE COLOUR GEOMETRY [COMMAND...]; its pid in $!.
start_client() {
    local class=$1 title=$2 colour=$3 geometry=$4 command=()
    shift 4
    (($#)) && command=(-e "$@")
    xterm -class "$class" -name "${class,,}" -T "$title" -bg "$colour" -geometry "$geometry" "${command[@]}" &
    pids+=($!)
}

# The clients of the figures: a red and a yellow xterm, and a green one printing the time 25
# times a second (its card is live), in front; their pids in `clients`, once their windows show.
start_clients() {
    clients=()
    start_client RedTerm Red red 80x24+100+100
    clients+=($!)
    start_client YellowTerm Yellow yellow 90x30+900+200
    clients+=($!)
    start_client GreenTerm Clock green 70x20+600+300 sh -c 'while :; do date +%T.%N; sleep 0.04; done'
    clients+=($!)
    local pid
    for pid in "${clients[@]}"; do xdotool search --sync --pid "$pid" >/dev/null 2>&1; done
}

# The program with settings of its own, settled (past its first start, its welcome notice
# closed), or with `fresh` as a new user first starts it (its welcome panel comes up); its
# output in $work/output and $work/errors; waits until it records the screen. Its pid in
# $program_pid.
start_program() {
    mkdir -p "$work/config/vantorel"
    rm -f "$work/config/vantorel/defaults"
    [[ ${2:-} == fresh ]] ||
        printf 'vantorel-defaults 1\n"ThankYouBanner" bool true\n' >"$work/config/vantorel/defaults"
    XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" "$1" >"$work/output" 2>"$work/errors" &
    program_pid=$!
    pids+=("$program_pid")
    wait_until 30 grep -q "recording started!" "$work/output"
}

# Activates the client with this pid as a user does and waits until the program has printed
# one more line with PATTERN (a picture of it).
use_client() {
    local window before
    window=$(xdotool search --sync --pid "$1" 2>/dev/null | tail -n1)
    before=$(grep -c -- "$2" "$work/output" || true)
    xdotool windowactivate --sync "$window" 2>/dev/null
    wait_until 30 sh -c "[ \$(grep -c -- '$2' '$work/output') -gt $before ]"
}

# Pushes the pointer against the left edge in small steps, as a hand does, until the strip
# stays out. A push that opens it only part of the way lets it slide back: push again (once
# the overlay shows, from where the pointer is).
push_until_strip_out() {
    local end=$((SECONDS + 30)) fresh=1 steps
    while :; do
        steps=()
        ((fresh)) && steps+=(mousemove 400 540)
        for _ in $(seq 25); do steps+=(mousemove_relative -- -40 0 sleep 0.01); done
        xdotool "${steps[@]}"
        sleep 0.5
        overlay_shown && sleep 2 && overlay_shown && return 0
        ((SECONDS < end)) || { echo "$me: the strip did not come out:" >&2; cat "$work/errors" >&2; return 1; }
        overlay_shown && fresh=0 || fresh=1
    done
}
