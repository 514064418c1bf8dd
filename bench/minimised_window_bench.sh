#!/bin/sh
# Processor time of the launcher's window over 10 s, shown and then minimised.
# A minimised window should only wake every 50 ms: well under 1 % of a core.
# Runs on a virtual X display of its own when none is given; the window is
# minimised as a window manager does it, by marking it _NET_WM_STATE_HIDDEN.
# Usage: minimised_window_bench.sh VLM-LAUNCHER
set -eu
launcher=$1
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/config/SLUS_990.17" "$work/runtime"
chmod 700 "$work/runtime"
touch "$work/tree/setup.py"
echo '{}' >"$work/tree/config/SLUS_990.17/hashes.json"

HOME="$work" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" VLM_SETTINGS_FILE="$work/settings.ini" \
    "$launcher" --repo "$work/tree" >"$work/launcher.log" 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^Velmora Launcher$' | head -n 1)
sleep 5 # start-up and the first tool check

ticksPerSecond=$(getconf CLK_TCK)
# User and system time of the whole process, in clock ticks.
ticks() {
    sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
}
measure() {
    before=$(ticks)
    sleep 10
    after=$(ticks)
    awk -v used="$((after - before))" -v hz="$ticksPerSecond" -v what="$1" \
        'BEGIN { printf "minimised_window_bench: %-9s %.2f %% of a core over 10 s\n", what, used * 100 / (10 * hz) }'
}

measure shown
/usr/bin/python3 - "$window" <<'EOF'
import sys
from Xlib import Xatom, display

screen = display.Display()
window = screen.create_resource_object("window", int(sys.argv[1]))
hidden = screen.intern_atom("_NET_WM_STATE_HIDDEN")
window.change_property(screen.intern_atom("_NET_WM_STATE"), Xatom.ATOM, 32, [hidden])
screen.flush()
EOF
sleep 1
measure minimised

kill -TERM "$pid"
wait "$pid"
