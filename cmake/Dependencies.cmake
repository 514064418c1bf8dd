# SDL3, Dear ImGui and libpng (optional). scripts/setup.sh fills the deps folder where the
# system has no SDL3 3.2; a system SDL3 that find_package finds is preferred.
set(VLM_DEPS_DIR "" CACHE PATH "Folder prepared by scripts/setup.sh")
if(NOT VLM_DEPS_DIR)
    include("${CMAKE_CURRENT_LIST_DIR}/DepsDir.cmake")
    set(VLM_DEPS_DIR "${VLM_DEFAULT_DEPS_DIR}")
endif()

find_package(SDL3 3.2 CONFIG QUIET COMPONENTS SDL3-shared)
if(NOT SDL3_FOUND)
    find_package(SDL3 3.2 CONFIG REQUIRED COMPONENTS SDL3-shared
        PATHS "${VLM_DEPS_DIR}/sdl3-prefix" NO_DEFAULT_PATH)
endif()
message(STATUS "SDL3 ${SDL3_VERSION} from ${SDL3_DIR}")

# libpng writes PNG files where SDL is older than 3.4; without either, saving
# a PNG fails with an error text instead of the build failing.
find_package(PNG)
find_package(Threads REQUIRED)

set(VLM_IMGUI_DIR "${VLM_DEPS_DIR}/imgui" CACHE PATH "Dear ImGui source folder")
if(NOT EXISTS "${VLM_IMGUI_DIR}/imgui.cpp")
    message(FATAL_ERROR "Dear ImGui not found in ${VLM_IMGUI_DIR}: run scripts/setup.sh")
endif()

# Third-party code builds without our warnings and never fails the build.
add_library(vlm_imgui STATIC
    "${VLM_IMGUI_DIR}/imgui.cpp"
    "${VLM_IMGUI_DIR}/imgui_draw.cpp"
    "${VLM_IMGUI_DIR}/imgui_tables.cpp"
    "${VLM_IMGUI_DIR}/imgui_widgets.cpp"
    "${VLM_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp"
    "${VLM_IMGUI_DIR}/backends/imgui_impl_sdlgpu3.cpp")
target_include_directories(vlm_imgui SYSTEM PUBLIC "${VLM_IMGUI_DIR}" "${VLM_IMGUI_DIR}/backends")
target_link_libraries(vlm_imgui PUBLIC SDL3::SDL3)
target_compile_options(vlm_imgui PRIVATE -w)
