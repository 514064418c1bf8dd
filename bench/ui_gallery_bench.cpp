// CPU time of one frame of the UI kit's gallery page (every icon at three
// sizes, every widget in its states), from NewFrame to Render. No GPU: the
// renderer's own work is not in the figure.

#include "gallery_page.h"
#include "headless_ui.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace vlm::ui::test;
using std::chrono::steady_clock;

constexpr int kWarmUp = 60; // glyphs are baked on first use
constexpr int kFrames = 3000;
// A sixteenth of a 60 Hz frame: the page must leave the frame to the game.
constexpr double kBudgetMicroseconds = 1000;

} // namespace

int main() {
    HeadlessUi ui(1.0f, ImVec2(kGalleryWidth, kGalleryHeight));
    GalleryState state;
    ImVec2 hover{};
    for (int i = 0; i < kWarmUp; ++i) {
        ui.frame([&] { hover = drawGallery(state); });
        ui.mouseAt(hover);
    }
    std::vector<double> micros;
    micros.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const auto began = steady_clock::now();
        ui.frame([&] { drawGallery(state); });
        micros.push_back(std::chrono::duration<double, std::micro>(steady_clock::now() - began).count());
    }
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const double p99 = micros[micros.size() * 99 / 100];
    std::printf("ui_gallery_bench: %d frames, median %.1f us, 99th percentile %.1f us (budget %.0f us)\n",
                kFrames, median, p99, kBudgetMicroseconds);
    return median <= kBudgetMicroseconds ? 0 : 1;
}
