# Warning flags for our own code, and small helpers that declare its targets.
add_library(vlm_warnings INTERFACE)
target_compile_options(vlm_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${VLM_WERROR}>:-Werror>)

# vlm_library(NAME SOURCES ... [PLATFORM ...] [DEPS ...]): a static library of our own code.
# PLATFORM names the modules with a file per platform: NAME_win32.cpp on
# Windows, NAME_posix.cpp elsewhere; only the target's own is compiled.
function(vlm_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PLATFORM;DEPS" ${ARGN})
    foreach(module IN LISTS ARG_PLATFORM)
        if(WIN32)
            list(APPEND ARG_SOURCES ${module}_win32.cpp)
        else()
            list(APPEND ARG_SOURCES ${module}_posix.cpp)
        endif()
    endforeach()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vlm_warnings)
endfunction()
