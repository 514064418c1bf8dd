// Renders the kit's gallery page through the SDL GPU renderer into an
// off-screen texture and saves it as a PNG, then reads the file back and
// checks it. Exit codes: 0 saved and sound, 1 failed, 2 usage, 77 no display
// or GPU here (the test is skipped).

#include "gallery_page.h"
#include "png_read.h"
#include "ui/draw_frame.h"
#include "ui/offscreen_target.h"
#include "ui/png_file.h"
#include "ui/theme.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <imgui.h>
#include <imgui_impl_sdlgpu3.h>
#include <string>

namespace {

using namespace vlm::ui;

constexpr int kSkipped = 77;
constexpr int kFrames = 4; // the first uploads the glyphs, the second moves the mouse

int fail(const std::string& message) {
    std::fprintf(stderr, "ui_gallery: %s\n", message.c_str());
    return 1;
}

// Draws one frame of the page into `target` and submits it.
void renderFrame(SDL_GPUDevice* device, SDL_GPUTexture* target, test::GalleryState& state, ImVec2& hover) {
    // The renderer backend starts its frame before Dear ImGui does, and the draw data fetched
    // below is valid only until the next NewFrame.
    ImGui_ImplSDLGPU3_NewFrame();
    ImGui::NewFrame();
    hover = test::drawGallery(state);
    ImGui::Render();
    ImDrawData* drawData = ImGui::GetDrawData();

    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    if (commands == nullptr) {
        // Render has already closed the Dear ImGui frame, so leaving here does not upset the next
        // NewFrame; the target just misses this frame.
        return;
    }
    recordFrame(commands, target, drawData);
    SDL_SubmitGPUCommandBuffer(commands);
}

int render(SDL_GPUDevice* device, const std::string& path) {
    std::string error;
    SDL_GPUTexture* target = createOffscreenTarget(device, test::kGalleryWidth, test::kGalleryHeight, error);
    if (target == nullptr) {
        return fail(error);
    }
    test::GalleryState state;
    ImVec2 hover{};
    ImGuiIO& io = ImGui::GetIO();
    for (int frame = 0; frame < kFrames; ++frame) {
        // No platform backend runs here, so the display size and frame time it would supply are
        // set by hand.
        io.DisplaySize = ImVec2(test::kGalleryWidth, test::kGalleryHeight);
        io.DeltaTime = 1.0f / 60.0f;
        renderFrame(device, target, state, hover);
        // The spot to hover is known only once the page has been laid out, so the event is queued
        // now and takes effect in the next frame.
        io.AddMousePosEvent(hover.x, hover.y);
    }
    const SurfacePtr picture =
        downloadTarget(device, target, test::kGalleryWidth, test::kGalleryHeight, error);
    // Released before the result is checked, so a failed download frees the texture as well.
    SDL_ReleaseGPUTexture(device, target);
    if (!picture) {
        return fail(error);
    }
    if (!savePng(picture.get(), path, error)) {
        return fail(error);
    }
    // Goes back to the file instead of the surface in memory, so that a fault in the encoding or
    // writing shows too.
    const auto saved = test::readPng(path);
    if (!saved) {
        return fail(path + " cannot be read back as a PNG file");
    }
    const std::string fault = test::pictureFault(*saved, test::kGalleryWidth, test::kGalleryHeight);
    if (!fault.empty()) {
        return fail(path + " is not the gallery: " + fault);
    }
    std::printf("ui_gallery: wrote %s\n", path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_gallery OUTPUT.png\n");
        return 2;
    }
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "ui_gallery: no display, skipped: %s\n", SDL_GetError());
        return kSkipped;
    }
    // Offering three shader formats lets SDL choose among its Vulkan, Direct3D 12 and Metal
    // drivers; the null name leaves that choice to it.
    SDL_GPUDevice* device = SDL_CreateGPUDevice(
        SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_DXIL | SDL_GPU_SHADERFORMAT_MSL, false, nullptr);
    if (device == nullptr) {
        std::fprintf(stderr, "ui_gallery: no GPU device, skipped: %s\n", SDL_GetError());
        SDL_Quit();
        return kSkipped;
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name Dear ImGui neither loads nor saves window layout, so an earlier run
    // cannot change the picture.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    loadFonts();
    ImGui_ImplSDLGPU3_InitInfo init{};
    init.Device = device;
    // The backend builds its pipeline for this format and sample count, which must match the
    // texture drawn into.
    init.ColorTargetFormat = kOffscreenFormat;
    init.MSAASamples = SDL_GPU_SAMPLECOUNT_1;
    // The comma expression applies the style before rendering, and its value is the status from
    // render.
    const int status = ImGui_ImplSDLGPU3_Init(&init) ? (applyStyle(1.0f), render(device, argv[1]))
                                                     : fail("the Dear ImGui renderer did not start");

    // Undone in reverse order: the backend still uses the context and the device, and the device
    // still needs SDL.
    ImGui_ImplSDLGPU3_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyGPUDevice(device);
    SDL_Quit();
    return status;
}
