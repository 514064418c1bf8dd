// The main thread's cost of one launcher frame on every page: NewFrame, the
// whole window drawn, Render; no GPU work. The Build page is measured with a
// 10,000-line log, both after the run (the selectable text) and while it runs
// (the live view, a line arriving every frame). The budget is 0.5 ms a frame.
// Usage: window_pages_bench [FRAMES]

#include "headless_ui.h"
#include "launcher/window/launcher_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vlm::launcher;

namespace {

constexpr double kBudgetMs = 0.5;
constexpr std::size_t kLogLines = 10000;

struct Figures {
    double meanMs = 0;
    double p99Ms = 0;
};

// Draws `frames` frames after a few to settle, calling `beforeFrame` first each time.
Figures measure(vlm::ui::test::HeadlessUi& ui, LauncherApp& app, int frames,
                const std::function<void()>& beforeFrame = {}) {
    std::vector<double> times;
    for (int i = 0; i < frames + 30; ++i) {
        if (beforeFrame) {
            beforeFrame();
        }
        const auto start = std::chrono::steady_clock::now();
        ui.frame([&] { app.draw(); });
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i >= 30) {
            times.push_back(ms);
        }
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (const double t : times) {
        sum += t;
    }
    return {sum / static_cast<double>(times.size()), times[times.size() * 99 / 100]};
}

bool report(const char* page, const Figures& figures) {
    const bool within = figures.meanMs <= kBudgetMs;
    std::printf("%-34s %7.3f ms mean  %7.3f ms p99  %s\n", page, figures.meanMs, figures.p99Ms,
                within ? "within budget" : "OVER BUDGET");
    return within;
}

std::string compileLine(std::size_t i) {
    return "[" + std::to_string(i) +
           "/14249] Building CXX object src/runtime/CMakeFiles/vlm_generated.dir/__/__/"
           "build/generated/SLUS_990.17/FUN_00255fe0_0x255fe0.cpp.o";
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 2000;
    vlm::ui::test::HeadlessUi ui(1.0f, ImVec2(1180, 780));
    bool within = true;

    const std::filesystem::path tree = std::filesystem::temp_directory_path() / "vlm-window-pages-bench";
    {
        LauncherApp app(tree, std::nullopt, nullptr, LauncherConfig{}, false);
        const std::pair<const char*, Preview> previews[] = {
            {"Disc (empty)", Preview::DiscEmpty},
            {"Disc (card)", Preview::DiscReady},
            {"Tools (missing)", Preview::ToolsMissing},
            {"Options", Preview::Options},
            {"Build (preview, running)", Preview::Building},
            {"Build (preview, failed)", Preview::BuildFailed},
            {"Play", Preview::Play},
        };
        for (const auto& [page, preview] : previews) {
            app.showPreview(preview);
            within = report(page, measure(ui, app, frames)) && within;
        }
    }
    {
        // A live window on the Build page with a long log and the log shown.
        LauncherApp app(tree, std::nullopt, nullptr, LauncherConfig{}, false);
        app.page = Page::Build;
        app.showDetails = true;
        for (std::size_t i = 0; i < kLogLines; ++i) {
            app.pipeline.line(compileLine(i));
        }
        for (std::size_t s = 0; s < kStageCount; ++s) {
            app.pipeline.update(static_cast<Stage>(s), [](StageState& state) {
                state.status = StageState::Status::Done;
                state.detail = "done";
                state.seconds = 12;
            });
        }
        within = report("Build (10,000-line log, after)", measure(ui, app, frames)) && within;
        app.pipeline.running = true;
        std::size_t next = kLogLines;
        within = report("Build (10,000-line log, running)",
                        measure(ui, app, frames, [&] { app.pipeline.line(compileLine(next++)); })) &&
                 within;
        app.pipeline.running = false;
    }
    return within ? 0 : 1;
}
