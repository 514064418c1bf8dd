// Processor time of one launcher frame (NewFrame, LauncherApp::draw, Render;
// no GPU) on the Build page of a live window whose build log holds 10,000
// lines, shown: after the run (the selectable text, rebuilt only when the log
// changes), in the worst case of a change every frame, and while the run goes
// on (the live view of the last 300 lines, a line arriving every frame, from a
// canned run as no build is started). The preview states' pages are
// frame_bench's. The budget is 0.5 ms a frame.

#include "frame_timing.h"
#include "headless_ui.h"
#include "launcher/window/launcher_app.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vlm::launcher;
using vlm::bench::median;
using vlm::bench::threadMicroseconds;

constexpr int kWarmUp = 60;
constexpr int kFrames = 2000;
constexpr std::size_t kLogLines = 10000;
constexpr double kBudgetMicroseconds = 500;

std::string compileLine(std::size_t i) {
    return "[" + std::to_string(i) +
           "/14249] Building CXX object src/runtime/CMakeFiles/vlm_generated.dir/__/__/"
           "build/generated/SLUS_990.17/FUN_00255fe0_0x255fe0.cpp.o";
}

// The median frame, calling `beforeFrame` (not timed) before each.
double medianFrame(vlm::ui::test::HeadlessUi& ui, LauncherApp& app,
                   const std::function<void()>& beforeFrame) {
    std::vector<double> frames;
    for (int i = 0; i < kWarmUp + kFrames; ++i) {
        beforeFrame();
        const double began = threadMicroseconds();
        ui.frame([&] { app.draw(); });
        if (i >= kWarmUp) {
            frames.push_back(threadMicroseconds() - began);
        }
    }
    return median(std::move(frames));
}

} // namespace

int main() {
    vlm::ui::test::HeadlessUi ui(1.0f, ImVec2(1180, 780));
    vlm::launcher::QuietEffects quiet;
    LauncherApp app(std::filesystem::temp_directory_path(), std::nullopt, quiet, {});
    app.page = Page::Build;
    app.buildLog.showDetails = true;
    std::size_t next = 0;
    for (; next < kLogLines; ++next) {
        app.pipeline.line(compileLine(next));
    }
    for (const Stage stage : kStages) {
        app.pipeline.update(stage, [](StageState& state) {
            state.status = StageState::Status::Done;
            state.detail = "done";
            state.seconds = 12;
        });
    }

    const double after = medianFrame(ui, app, [] {});
    const double changing = medianFrame(ui, app, [&] { app.pipeline.line(compileLine(next++)); });
    // A run under way, as the page reads it: a stage running, a line arriving every frame.
    PreviewRun underWay;
    underWay.stages = app.pipeline.snapshot().stages;
    underWay.stages[Stage::Compile].status = StageState::Status::Running;
    underWay.log = app.pipeline.log(kLogLines);
    app.runs = &underWay;
    const double running = medianFrame(ui, app, [&] { underWay.log.push_back(compileLine(next++)); });

    std::printf("build_page_bench: 10,000-line log, after the run        %6.1f us\n", after);
    std::printf("build_page_bench: 10,000-line log, changing every frame %6.1f us\n", changing);
    std::printf("build_page_bench: 10,000-line log, live while running   %6.1f us\n", running);
    const double worst = std::max({after, changing, running});
    std::printf("build_page_bench: slowest frame %.1f us (budget %.0f us, medians of %d)\n", worst,
                kBudgetMicroseconds, kFrames);
    return worst <= kBudgetMicroseconds ? 0 : 1;
}
