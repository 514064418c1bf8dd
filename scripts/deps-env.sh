# Sourced by scripts/run and scripts/check: runs the setup and lets the tools the
# launcher starts (CMake, pkg-config) find the SDL3 that it built.
deps=$(scripts/setup.sh)
if [ -d "$deps/sdl3-prefix" ]; then
    export CMAKE_PREFIX_PATH="$deps/sdl3-prefix${CMAKE_PREFIX_PATH:+:$CMAKE_PREFIX_PATH}"
    export PKG_CONFIG_PATH="$deps/sdl3-prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
fi
