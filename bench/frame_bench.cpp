// Processor time of one LauncherApp::draw (the frame update, the frame around
// the page and the page) in each preview state, and of the whole Dear ImGui
// frame around it, from NewFrame to Render. No GPU: the renderer's own work is
// not in the figures. Nothing the user saved is read or written.

#include "frame_timing.h"
#include "headless_ui.h"
#include "launcher/window/launcher_app.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

using vlm::bench::median;
using vlm::bench::threadMicroseconds;
using vlm::launcher::LauncherApp;
using vlm::launcher::Preview;

constexpr int kWarmUp = 60; // glyphs are baked on first use
constexpr int kFrames = 2000;
constexpr double kBudgetMicroseconds = 500;

} // namespace

int main() {
    vlm::ui::test::HeadlessUi ui(1.0f, ImVec2(1180, 780));
    vlm::launcher::QuietEffects quiet;
    LauncherApp app(std::filesystem::temp_directory_path(), std::nullopt, quiet, {});
    double worst = 0;
    for (std::size_t state = 0; state < vlm::launcher::kPreviewCount; ++state) {
        const auto preview = static_cast<Preview>(state);
        app.showPreview(preview);
        for (int i = 0; i < kWarmUp; ++i) {
            ui.frame([&] { app.draw(); });
        }
        std::vector<double> draws;
        std::vector<double> frames;
        for (int i = 0; i < kFrames; ++i) {
            const double began = threadMicroseconds();
            double drawn = 0;
            ui.frame([&] {
                const double start = threadMicroseconds();
                app.draw();
                drawn = threadMicroseconds() - start;
            });
            frames.push_back(threadMicroseconds() - began);
            draws.push_back(drawn);
        }
        const double draw = median(draws);
        worst = std::max(worst, draw);
        std::printf("frame_bench: %-14s draw %6.1f us, whole frame %6.1f us (medians of %d)\n",
                    vlm::launcher::previewName(preview), draw, median(frames), kFrames);
    }
    std::printf("frame_bench: slowest draw %.1f us (budget %.0f us)\n", worst, kBudgetMicroseconds);
    return worst <= kBudgetMicroseconds ? 0 : 1;
}
