#!/bin/sh
# Runs a program on a virtual X display of its own. Without xvfb-run it exits
# 77, which the tests read as "skipped", as they do the launcher's own 77 when
# it finds no Vulkan driver.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "headless.sh: xvfb-run is not installed" >&2
    exit 77
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
