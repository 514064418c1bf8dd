#!/bin/sh
# The launcher's own processor time and memory over a whole build in its
# window, with the Build page shown: the window is opened on a prepared sample
# (bench/large_build_bench.sh makes the large one), the build started by
# keyboard as a player does it, and when it has ended the launcher's threads'
# time is set against its children's (the tools it waited for). Goal: at most
# 1 % of the build's processor time, resident memory flat.
# Runs on a virtual X display of its own when none is given.
#   bench/large_window_bench.sh VLM-LAUNCHER WORK [JOBS]
# WORK holds source/ and disc.iso; its source/build is removed first, so the
# build is a first one, and WORK/window-games is the workspace.
set -eu
launcher=$(realpath "$1")
work=$(realpath "$2")
jobs=${3:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
cd "$root"
. scripts/deps-env.sh >/dev/null
export CCACHE_DISABLE=1

rm -rf "$work/source/build" "$work/window-games" "$work/window-home"
mkdir -p "$work/window-home/runtime"
chmod 700 "$work/window-home/runtime"
home=$work/window-home
HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" VLM_SETTINGS_FILE="$home/settings.ini" \
    "$launcher" --repo "$work/source" --disc "$work/disc.iso" --workspace "$work/window-games" --jobs "$jobs" \
    >"$home/launcher.out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name '^Velmora Launcher$' | head -n 1)

# The window opens on the Tools page once the disc is known; each page that
# opens focuses its main action: Continue, Continue, Start building.
sleep 15
for page in tools options build; do
    xdotool key --window "$window" Return
    sleep 3
done
log=$work/window-games/launcher.log
if ! timeout 30 sh -c "until [ -s '$log' ]; do sleep 1; done"; then
    echo "large_window_bench: the build did not start (no $log)" >&2
    exit 1
fi
echo "large_window_bench: building with $jobs jobs"

# Until the window's run has ended: its unfinished-run marker goes when it does.
lowest=0
highest=0
while [ -e "$work/window-games/launcher-running.txt" ]; do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    if [ "$lowest" -eq 0 ] || [ "$rss" -lt "$lowest" ]; then lowest=$rss; fi
    if [ "$rss" -gt "$highest" ]; then highest=$rss; fi
    sleep 5
done
sleep 2
# utime, stime, cutime, cstime: the launcher's own and its waited-for children's, in clock ticks.
sed 's/.*) //' "/proc/$pid/stat" | awk -v hz="$(getconf CLK_TCK)" -v low="$lowest" -v high="$highest" '{
    own = ($12 + $13) / hz; tools = ($14 + $15) / hz
    printf "large_window_bench: the launcher %.1f s of processor time, the tools %.1f s (%.2f %%)\n", own, tools, own * 100 / tools
    printf "large_window_bench: resident memory while building %d to %d KB\n", low, high
}'
tail -n 3 "$log"
