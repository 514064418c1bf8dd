#!/bin/sh
# wine-run.sh PREFIX DLL_DIRS PROGRAM ARGS...: runs a program of the Windows cross
# build under Wine, quietly, in a Wine prefix of the build's own, with the
# colon-separated DLL_DIRS on its search path. The first run makes the prefix.
set -eu
prefix=$1
dirs=$2
shift 2
# A Wine server keeps the desktop of the first program it started, display or
# none: programs run on a display get a prefix, and so a server, of their own.
if [ -n "${DISPLAY:-}" ]; then
    prefix=$prefix-display
fi
export WINEDEBUG=-all WINEPREFIX="$prefix" WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
WINEPATH=$(printf '%s' "$dirs" | sed 's|:/|;Z:/|g; s|^|Z:|')
export WINEPATH
# wineboot writes system.reg long before the prefix is whole, so a marker of our own
# tells that it is done; parallel tests would otherwise start in a half-made prefix.
if [ ! -f "$prefix/.made" ]; then
    mkdir -p "$prefix"
    flock "$prefix/.lock" sh -c '[ -f "$WINEPREFIX/.made" ] || { wineboot -i && wineserver -w && touch "$WINEPREFIX/.made"; }' >/dev/null 2>&1
fi
exec wine "$@"
