#pragma once
// The headless page renders: --snapshot DIR draws the real Disc, Tools and
// Options pages, --preview DIR the eight preview states, --smoke the same eight
// without writing anything. The window road sets up the hidden window, the GPU
// device, Dear ImGui and the off-screen texture, then hands over here.

#include "launcher/foundation/command_line.h"

#include <SDL3/SDL_gpu.h>
#include <functional>
#include <string>

namespace vlm::launcher {

class LauncherApp;

// The off-screen texture the frames are drawn into, and whether a page failed.
struct PageCapture {
    SDL_GPUDevice* device = nullptr;
    SDL_GPUTexture* texture = nullptr; // R8G8B8A8, width x height pixels
    Uint32 width = 0;
    Uint32 height = 0;
    int failed = 0; // 1 once a page could not be saved: the exit code
};

// Draws one frame of the launcher into the capture's texture.
using DrawFrame = std::function<void()>;

// Saves the texture as folder/base.png and says so on standard output, or says
// why not on standard error and marks the capture failed. An empty folder saves
// nothing: that is how --smoke draws without writing.
void capturePage(PageCapture& capture, const std::string& folder, const std::string& base);

// Runs the render mode the command line asks for (--snapshot wins over
// --preview); returns the exit code.
int renderPages(const CommandLine& line, LauncherApp& app, PageCapture& capture, const DrawFrame& drawFrame);

} // namespace vlm::launcher
