#!/bin/sh
# Runs a program on a virtual X display of its own. Without xvfb-run it exits
# 77, which the tests read as "skipped", as they do the launcher's own 77 when
# it finds no Vulkan driver.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "headless.sh: xvfb-run is not installed" >&2
    exit 77
fi
# The Vulkan driver and D-Bus keep allocations to the end, in libraries that are
# unloaded before LeakSanitizer can name them: in a sanitized build it would fail
# every render for memory that is not ours. Every other AddressSanitizer check stays.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS
TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$(dirname "$0")/vulkan_driver.tsan"
export TSAN_OPTIONS
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
