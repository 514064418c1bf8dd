# Warning flags for our own code, and small helpers that declare its targets.
add_library(vlm_warnings INTERFACE)
target_compile_options(vlm_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${VLM_WERROR}>:-Werror>)

# vlm_library(NAME SOURCES ... [DEPS ...]): a static library of our own code.
function(vlm_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vlm_warnings)
endfunction()
