#!/bin/sh
# Runs a program on a virtual X display of its own. Without Xvfb it exits 77,
# which the tests read as "skipped", as they do the launcher's own 77 when it
# finds no Vulkan driver.
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "headless.sh: Xvfb is not installed" >&2
    exit 77
fi
# The Vulkan driver and D-Bus keep allocations to the end, in libraries that are
# unloaded before LeakSanitizer can name them: in a sanitized build it would fail
# every render for memory that is not ours. Every other AddressSanitizer check stays.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS
TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$(dirname "$0")/vulkan_driver.tsan"
export TSAN_OPTIONS

# Xvfb takes a free display number itself and writes it out when it is ready:
# tests started together cannot pick the same one, as they can with xvfb-run -a.
# The screen holds the window of a display scaled by 2 (2360 x 1560).
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
waited=0
until grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null || [ "$waited" -ge 600 ]; then
        echo "headless.sh: Xvfb did not start" >&2
        cat "$dir/log" >&2
        kill "$server" 2>/dev/null
        rm -rf "$dir"
        exit 1
    fi
    waited=$((waited + 1))
    sleep 0.1
done
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
"$@"
status=$?
kill "$server"
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
