# The launcher's version, from one place: the project version, and for builds
# between releases the commit they were made from ("1.0+g1a2b3c4d"). A release
# is a commit tagged v<project version>. Run on every build (cmake -P) so a new
# commit shows without configuring again; the files change only when it does.
#   -DVERSION=<project version> -DSOURCE_DIR=<clone> -DHEADER=<.h> -DTEXT=<.txt>
set(version "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --tags --exact-match "--match=v${VERSION}"
        RESULT_VARIABLE tagged OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=9 HEAD
        RESULT_VARIABLE found OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT tagged EQUAL 0 AND found EQUAL 0 AND commit)
        set(version "${VERSION}+g${commit}")
    endif()
endif()
file(CONFIGURE OUTPUT "${HEADER}" CONTENT "#pragma once
// Made by cmake/LauncherVersion.cmake at build time.
namespace vlm {
inline constexpr const char* kLauncherVersion = \"${version}\";
}
")
file(CONFIGURE OUTPUT "${TEXT}" CONTENT "${version}\n")
