# vlm_version: the generated header with kLauncherVersion, remade on every build.
set(VLM_VERSION_DIR "${CMAKE_BINARY_DIR}/generated")
set(VLM_VERSION_HEADER "${VLM_VERSION_DIR}/launcher_version.h")
set(VLM_VERSION_TEXT "${CMAKE_BINARY_DIR}/launcher-version.txt")
add_custom_target(vlm_version_files
    COMMAND "${CMAKE_COMMAND}" "-DVERSION=${PROJECT_VERSION}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DHEADER=${VLM_VERSION_HEADER}" "-DTEXT=${VLM_VERSION_TEXT}"
            -P "${PROJECT_SOURCE_DIR}/cmake/LauncherVersion.cmake"
    BYPRODUCTS "${VLM_VERSION_HEADER}" "${VLM_VERSION_TEXT}"
    COMMENT "Launcher version"
    VERBATIM)
add_library(vlm_version INTERFACE)
target_include_directories(vlm_version INTERFACE "${VLM_VERSION_DIR}")
add_dependencies(vlm_version vlm_version_files)
