# Velmora's settings for PS2Recomp, included by its project() when the launcher
# builds the recompiler (-DCMAKE_PROJECT_PS2Recomp_INCLUDE=this file).
message(STATUS "PS2Recomp: building with Velmora's settings")
set(CMAKE_CXX_STANDARD 20)
# Shown by "ps2_recomp --version", so a log tells which build translated the game.
add_compile_definitions(PS2X_BUILT_FOR="Velmora")
