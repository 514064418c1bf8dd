#!/bin/sh
# pinned_versions.sh SETUP SDL3_VERSION SDL3_DIR DEPS_DIR IMGUI_H: the SDL3 the
# build found (when it is the one setup built in DEPS_DIR) and the Dear ImGui it
# compiles are the versions that SETUP (scripts/setup.sh) pins. 77 (skipped)
# where setup was asked for other versions (VLM_SDL_VERSION, VLM_IMGUI_VERSION).
set -eu
setup=$1 sdl_version=$2 sdl_dir=$3 deps=$4 imgui_h=$5
if [ -n "${VLM_SDL_VERSION:-}${VLM_IMGUI_VERSION:-}" ]; then
    echo "setup was asked for other versions than the tested ones"
    exit 77
fi
# The upstream part of a Debian source version: 3.2.10+ds-1 is 3.2.10.
pin() {
    sed -n "s/^$1=//p" "$setup" | sed 's/^[0-9]*://; s/[+-].*//'
}
status=0
sdl_pin=$(pin sdl_pin)
imgui_pin=$(pin imgui_pin)
[ -n "$sdl_pin" ] && [ -n "$imgui_pin" ] || { echo "$setup pins no versions"; exit 1; }
case $(cd "$sdl_dir" && pwd -P) in
    "$(cd "$deps" && pwd -P)"/*)
        if [ "$sdl_version" != "$sdl_pin" ]; then
            echo "the build uses SDL3 $sdl_version, not the tested $sdl_pin"
            status=1
        fi ;;
    *) echo "the build uses the system's SDL3 $sdl_version (from $sdl_dir)" ;;
esac
imgui=$(sed -n 's/^#define IMGUI_VERSION[[:space:]]*"\(.*\)"/\1/p' "$imgui_h")
if [ "$imgui" != "$imgui_pin" ]; then
    echo "the build compiles Dear ImGui $imgui, not the tested $imgui_pin"
    status=1
fi
[ $status = 0 ] && echo "SDL3 $sdl_version, Dear ImGui $imgui"
exit $status
