#!/bin/sh
# Processor time of the launcher's window over 10 s each, with the frames it showed:
# shown and idle, with the mouse moving over the still page (44 moves a second),
# shown while it builds the sample (one compile job, so the build outlasts the
# measurement), the mouse moving over it then, and minimised. Goals: idle at most
# 5 % of a core, the mouse over a still page at most 15 %, building at most 25 %,
# minimised well under 1 % (it only wakes every 50 ms). A gamepad's share is
# measured by window_pad_bench.
# Runs on a virtual X display of its own when none is given; the window is
# minimised as a window manager does it, by marking it _NET_WM_STATE_HIDDEN.
# Usage: minimised_window_bench.sh VLM-LAUNCHER
set -eu
launcher=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
cd "$root"
. scripts/deps-env.sh >/dev/null

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
sh sample/prepare.sh "$work" >/dev/null
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"

HOME="$work" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" VLM_SETTINGS_FILE="$work/settings.ini" \
    VLM_FRAME_COUNT_FILE="$work/frames" \
    "$launcher" --repo "$work/source" --disc "$work/disc.iso" --workspace "$work/games" --jobs 1 \
    >"$work/launcher.out" 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^Velmora Launcher$' | head -n 1)

ticksPerSecond=$(getconf CLK_TCK)
# User and system time of the launcher's own threads, in clock ticks.
ticks() {
    sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
}
frames() {
    cat "$work/frames" 2>/dev/null || echo 0
}
# Waits until no frame was drawn for two seconds (start-up and the tool check are over), at most a minute.
settle() {
    waited=0
    last=-1
    while [ "$(frames)" != "$last" ] && [ "$waited" -lt 30 ]; do
        last=$(frames)
        sleep 2
        waited=$((waited + 1))
    done
}
measure() {
    before=$(ticks)
    framesBefore=$(frames)
    sleep 10
    after=$(ticks)
    awk -v used="$((after - before))" -v hz="$ticksPerSecond" -v what="$1" -v drawn="$(($(frames) - framesBefore))" \
        'BEGIN { printf "minimised_window_bench: %-15s %6.2f %% of a core, %4d frames over 10 s\n", what, used * 100 / (10 * hz), drawn }'
}
# Moves the pointer to and fro across the page's title, 44 times a second, for as
# long as a measurement takes.
sweep() {
    /usr/bin/python3 - "$window" <<'PYTHON' &
import sys, time
from Xlib import X, display
from Xlib.ext import xtest

screen = display.Display()
window = screen.create_resource_object("window", int(sys.argv[1]))
origin = window.translate_coords(screen.screen().root, 0, 0)
for step in range(44 * 11):
    x = 320 + (step * 17) % 500
    xtest.fake_input(screen, X.MotionNotify, x=-origin.x + x, y=-origin.y + 60)
    screen.sync()
    time.sleep(1 / 44)
PYTHON
    sweeper=$!
    measure "$1"
    wait "$sweeper"
}
# The footer's right-hand button: "Continue", then "Start building".
footer() {
    xdotool mousemove --window "$window" 1090 704 click 1
    sleep 1.5
}

settle
measure idle
sweep mouse
settle
footer # to Options
footer # to Build
footer # "Start building"
waited=0
until [ -f "$work/games/launcher.log" ]; do
    if [ "$waited" -ge 20 ]; then
        echo "minimised_window_bench: the build did not start" >&2
        exit 1
    fi
    sleep 0.5
    waited=$((waited + 1))
done
measure building
sweep building+mouse
if [ -e "$work/source/build/game/src/runtime/vlm" ]; then
    echo "minimised_window_bench: (the build ended within those 10 s)"
fi
/usr/bin/python3 - "$window" <<'PYTHON'
import sys
from Xlib import Xatom, display

screen = display.Display()
window = screen.create_resource_object("window", int(sys.argv[1]))
hidden = screen.intern_atom("_NET_WM_STATE_HIDDEN")
state = screen.intern_atom("_NET_WM_STATE")
window.change_property(state, Xatom.ATOM, 32, [hidden])
# A request still in flight when the connection closes can be dropped by a busy
# server: wait for it to be done, then see that it took.
screen.sync()
now = window.get_full_property(state, Xatom.ATOM)
if now is None or hidden not in now.value:
    sys.exit("minimised_window_bench: the window was not marked hidden")
PYTHON
sleep 1
measure minimised

kill -TERM "$pid"
wait "$pid"
