#!/bin/sh
# release_zip_wine.sh WINEPREFIX HEADLESS: the Windows archive that
# VLM_RELEASE_ARCHIVE names, unzipped into a fresh folder and started under
# Wine with nothing on its search path: the window road's smoke run (on a
# virtual display, HEADLESS), then --build of the sample disc beside the
# archive, which gets through the disc stages and the unpack, and the same in
# a workspace too deep for Windows' path limit, which fails before the unpack.
# 77 (skipped) without the archive, Wine or a display.
set -eu
prefix=$1
headless=$2
archive=${VLM_RELEASE_ARCHIVE:-}
case $archive in
    *-windows-x86_64.zip) ;;
    *) echo "VLM_RELEASE_ARCHIVE names no Windows archive (scripts/release windows makes one)"; exit 77 ;;
esac
command -v wine >/dev/null || { echo "Wine is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$archive" -d "$work"
bundle=$work/$(basename "$archive" .zip)
disc=$(dirname "$archive")/sample.iso
# A crash ends the program rather than waiting in a debugger.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d,winedbg.exe=d"
unset WINEPATH

fail() { echo "FAIL: $*"; exit 1; }

# The prefix of a display differs from one without (cmake/wine-run.sh says why).
code=0
WINEPREFIX=$prefix-display "$headless" wine "$bundle/vlm-launcher.exe" --smoke >"$work/smoke.log" 2>&1 || code=$?
[ "$code" = 77 ] && { cat "$work/smoke.log"; exit 77; }
[ "$code" = 0 ] || { cat "$work/smoke.log"; fail "--smoke exited $code"; }

# Winepath's Z: drive reaches the whole file system.
build() {
    code=0
    WINEPREFIX=$prefix wine "$bundle/vlm-launcher.exe" --build --disc "Z:$disc" --workspace "Z:$1" >"$work/build.log" 2>&1 || code=$?
    cat "$work/build.log"
}
build "$work/games"
[ "$code" = 1 ] || fail "--build without CMake, Ninja and Python exited $code"
for line in "Check the disc: done" "Copy the disc's files: done" "Unpack Velmora: done, Version "; do
    grep -q "\\[launcher\\] $line" "$work/build.log" || fail "no line \"$line\""
done

deep=$work/$(printf 'd%.0s' $(seq 1 230))
build "$deep"
[ "$code" = 1 ] || fail "--build into a deep workspace exited $code"
grep -q "FAILED: Windows limits a path to 260 characters, and the game's files would need [0-9]* more in " \
    "$work/build.log" || fail "no path-limit message"
grep -q "Unpack Velmora: failed" "$work/build.log" || fail "the unpack did not fail"
echo "ok"
