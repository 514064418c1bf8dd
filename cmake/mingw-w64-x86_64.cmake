# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (POSIX threads) and
# runs the programs it makes (tests, test discovery) under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VLM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VLM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VLM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VLM_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VLM_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Where scripts/setup.sh --windows puts SDL3 and GoogleTest for this toolchain.
include("${CMAKE_CURRENT_LIST_DIR}/DepsDir.cmake")
list(APPEND CMAKE_PREFIX_PATH "${VLM_DEFAULT_DEPS_DIR}/windows-sdl3-prefix"
     "${VLM_DEFAULT_DEPS_DIR}/windows-gtest-prefix")

# The runtime DLLs the programs load: libstdc++ and libgcc, winpthread, SDL3.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE VLM_MINGW_STDCXX OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
get_filename_component(VLM_MINGW_GCC_DIR "${VLM_MINGW_STDCXX}" DIRECTORY)
set(VLM_WINE_DLL_DIRS "${VLM_MINGW_GCC_DIR}:/usr/${VLM_MINGW}/lib:${VLM_DEFAULT_DEPS_DIR}/windows-sdl3-prefix/bin")
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix;${VLM_WINE_DLL_DIRS}")
