# The folder scripts/setup.sh fills: VLM_DEPS_DIR from the environment, else the
# user's cache. Read by the build and by the Windows toolchain file, which runs
# before the project and its cache exist.
if(DEFINED ENV{VLM_DEPS_DIR})
    set(VLM_DEFAULT_DEPS_DIR "$ENV{VLM_DEPS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(VLM_DEFAULT_DEPS_DIR "$ENV{XDG_CACHE_HOME}/vlm-launcher-deps")
else()
    set(VLM_DEFAULT_DEPS_DIR "$ENV{HOME}/.cache/vlm-launcher-deps")
endif()
