#include "launcher/window/page_render.h"

#include "launcher/foundation/paths.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/preview.h"
#include "ui/offscreen_target.h"
#include "ui/png_file.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_timer.h>
#include <cstdio>
#include <filesystem>
#include <imgui_impl_sdl3.h>
#include <system_error>

namespace vlm::launcher {

namespace {

// Windows that size themselves to their content settle within a few frames.
constexpr int kFramesPerPage = 12;
// The live snapshot waits this long at most for the tool check to report.
constexpr Uint64 kToolWaitMs = 29999;
constexpr Uint32 kToolPollMs = 20;

void drainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        ImGui_ImplSDL3_ProcessEvent(&event);
    }
}

void drawPage(PageCapture& capture, const DrawFrame& drawFrame, const std::string& folder,
              const std::string& base) {
    for (int frame = 0; frame < kFramesPerPage; ++frame) {
        drainEvents();
        drawFrame();
    }
    capturePage(capture, folder, base);
}

void liveSnapshot(LauncherApp& app, PageCapture& capture, const DrawFrame& drawFrame,
                  const std::string& folder) {
    const Uint64 began = SDL_GetTicks();
    while ((app.tools.check.running() || app.discIdentifier.running()) &&
           SDL_GetTicks() - began < kToolWaitMs) {
        drainEvents();
        drawFrame();
        SDL_Delay(kToolPollMs);
    }
    drawFrame(); // takes over what ended since the last one
    for (const PageEntry& entry : kPages) {
        if (entry.snapshot != nullptr) {
            app.page = entry.page;
            drawPage(capture, drawFrame, folder, entry.snapshot);
        }
    }
}

void previews(LauncherApp& app, PageCapture& capture, const DrawFrame& drawFrame, const std::string& folder) {
    for (std::size_t value = 0; value < kPreviewCount; ++value) {
        const auto preview = static_cast<Preview>(value);
        app.showPreview(preview);
        drawPage(capture, drawFrame, folder, previewName(preview));
    }
    if (capture.failed == 0) {
        std::puts("PASS: launcher preview drew every page");
    }
}

} // namespace

void capturePage(PageCapture& capture, const std::string& folder, const std::string& base) {
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(utf8Path(folder), ignored);
    const std::string path = pathUtf8(utf8Path(folder) / utf8Path(base + ".png"));
    std::string error;
    const ui::SurfacePtr surface =
        ui::downloadTarget(capture.device, capture.texture, capture.width, capture.height, error);
    if (surface && ui::savePng(surface.get(), path, error)) {
        std::printf("wrote %s\n", path.c_str());
        return;
    }
    std::fprintf(stderr, "FAIL: could not save %s: %s\n", path.c_str(), error.c_str());
    capture.failed = 1;
}

int renderPages(const CommandLine& line, LauncherApp& app, PageCapture& capture, const DrawFrame& drawFrame) {
    if (!line.snapshot.empty()) {
        liveSnapshot(app, capture, drawFrame, line.snapshot);
    } else {
        previews(app, capture, drawFrame, line.preview);
    }
    return capture.failed;
}

} // namespace vlm::launcher
