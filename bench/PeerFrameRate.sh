#!/bin/bash
# The renderer's frame rate beside a peer's, in one run at one size: XScreenSaver's
# atlantis uncapped (-delay 0) and build/bin/mirel-pond as a screensaver ("/s"),
# one after the other, each on its own Xvfb screen of 1280x720 on software GL.
# Mesa's heads-up display counts each program's buffer swaps without showing
# anything (GALLIUM_HUD=fps, dumped once a second); the processor time comes
# from /proc. The renderer runs with private settings, logs and caches, and is
# measured from two seconds after its log says "First frame shown after".
# Prints, for each, the load, the mean frames per second, the cores busy and
# the processor time per frame; then the renderer's rate over the peer's.
# Skips (exit 0) when atlantis is not installed (Debian: xscreensaver-gl-extra).
# Needs xvfb-run and xdpyinfo (x11-utils).
#
#   bench/PeerFrameRate.sh [bin folder, default build/bin] [seconds, default 20]
set -u

bin=${1:-build/bin}
seconds=${2:-20}
size=1280x720
atlantis=""
for candidate in /usr/libexec/xscreensaver/atlantis /usr/lib/xscreensaver/atlantis; do
    [ -x "$candidate" ] && atlantis=$candidate && break
done
if [ -z "$atlantis" ]; then
    echo "atlantis is not installed (Debian package xscreensaver-gl): nothing to compare with"
    exit 0
fi
if [ ! -x "$bin/mirel-pond" ]; then
    echo "no renderer at $bin/mirel-pond" >&2
    exit 1
fi
bin=$(cd "$bin" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Processor ticks (user + system) of a process so far.
ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# measure NAME COMMAND...: runs the command on its own Xvfb and prints its figures.
# The command waits for the file "$work/start" to exist before it measures.
measure() {
    local name=$1
    shift
    local hud="$work/$name-hud"
    mkdir -p "$hud"
    echo "$name: load $(cut -d' ' -f1-3 /proc/loadavg)"
    GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_DUMP_DIR="$hud" GALLIUM_HUD_PERIOD=1 \
        LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 ${size}x24" \
        bash -c 'echo "$DISPLAY" > "'"$work/$name.display"'"
            # Under load the server may still be coming up when xvfb-run starts us.
            for _ in $(seq 1 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
            "$@" > /dev/null 2>&1 & echo $! > "'"$work/$name.pid"'"; wait' run "$@" &
    local runner=$!
    local pid=""
    for _ in $(seq 1 200); do
        [ -s "$work/$name.pid" ] && pid=$(cat "$work/$name.pid") && [ -d "/proc/$pid" ] && break
        sleep 0.1
    done
    if [ -z "$pid" ]; then
        echo "  did not start"
        return
    fi
    # Wait for the program to be drawing (the renderer: its first frame line).
    local ready="${READY_FILE:-}"
    for _ in $(seq 1 600); do
        [ -z "$ready" ] && break
        grep -q "First frame shown after" "$ready" 2>/dev/null && break
        sleep 0.1
    done
    sleep 2
    if [ ! -d "/proc/$pid" ]; then
        echo "  ended before it was measured"
        [ -n "$ready" ] && tail -n 5 "$ready" 2> /dev/null
        return
    fi
    local t0 t1 c0 c1
    t0=$(date +%s.%N)
    c0=$(ticks "$pid")
    sleep "$seconds"
    c1=$(ticks "$pid")
    t1=$(date +%s.%N)
    # Mesa writes the counts out when the program exits normally: the renderer
    # ends on an interrupt, atlantis when its display goes away.
    kill -INT "$pid" 2> /dev/null
    for _ in $(seq 1 100); do
        [ -d "/proc/$pid" ] || break
        sleep 0.1
    done
    if [ -d "/proc/$pid" ]; then
        local display server
        display=$(cat "$work/$name.display")
        server=$(ps -eo pid=,args= | awk -v d="Xvfb $display " 'index($0, d) { print $1; exit }')
        [ -n "$server" ] && kill "$server" 2> /dev/null
    fi
    wait "$runner" 2> /dev/null
    local hz
    hz=$(getconf CLK_TCK)
    # The last whole seconds before the stop: the window the processor time covers.
    head -n -1 "$hud/fps" 2> /dev/null | tail -n "$seconds" | awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" \
        -v hz="$hz" -v out="$work/$name.fps" '
        { sum += $1; n++ }
        END {
            if (n == 0) { print "  no frames counted"; exit }
            fps = sum / n; cores = (c1 - c0) / hz / (t1 - t0)
            printf "  %.1f frames per second, %.2f cores, %.1f ms processor time per frame\n", fps, cores, (fps > 0 ? cores * 1000 / fps : 0)
            print fps > out
        }'
}

measure atlantis "$atlantis" -root -delay 0

home="$work/home"
mkdir -p "$home/.config" "$home/.local/state" "$home/.cache" "$work/registry" "$work/log"
READY_FILE="$work/log/Mirel Pond - Vandolin.log" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" MIREL_REGISTRY_DIR="$work/registry" \
    MIREL_LOG_DIR="$work/log" MIREL_SYNC_SCOPE="peer-frame-rate-$$" ALSOFT_DRIVERS=null measure mirel-pond "$bin/mirel-pond" /s

if [ -s "$work/atlantis.fps" ] && [ -s "$work/mirel-pond.fps" ]; then
    awk -v a="$(cat "$work/atlantis.fps")" -v m="$(cat "$work/mirel-pond.fps")" \
        'BEGIN { printf "mirel-pond / atlantis: %.2f\n", (a > 0 ? m / a : 0) }'
fi
echo "end: load $(cut -d' ' -f1-3 /proc/loadavg)"
