// Runs the launcher's whole build of a source tree, as `--build` does, and
// records the compile's time left as the launcher shows it (the stage's
// estimate and the Build page's overall one) every 100 ms. Once the build has
// ended it prints, every 5 % of the compile's time, the time shown against the
// time that was really left, the mean absolute error and the worst one after the
// first 10 %, how long no estimate was shown, each stage's time, and the
// launcher's own processor time and memory against the build's, over the whole
// run (which hashes and copies the disc itself) and over the compile alone.
// It samples ten times a second where the console road polls twice.
//
//   compile_estimate_bench REPO DISC WORKSPACE JOBS

#include "estimate_table.h"
#include "launcher/pipeline/pipeline.h"
#include "launcher/stages/product_stages.h"
#include "launcher/window/build_summary.h"
#include "resident_memory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using namespace vlm::launcher;
using Status = StageState::Status;

constexpr std::chrono::milliseconds kSampleEvery{100};

double processSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: compile_estimate_bench REPO DISC WORKSPACE JOBS\n");
        return 2;
    }
    PipelineOptions options;
    options.repo = argv[1];
    options.disc = argv[2];
    options.workspace = argv[3];
    options.jobs = std::atoi(argv[4]);

    Pipeline pipeline(productSteps());
    const auto began = std::chrono::steady_clock::now();
    const auto since = [&began] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    pipeline.start(options, {});
    std::vector<vlm::bench::EstimateSample> compile;
    double compileEnd = -1;
    // The launcher's own processor time and the tools' over the compile alone.
    double ownAtCompile = -1;
    double toolsAtCompile = 0;
    double ownCompile = 0;
    double toolsCompile = 0;
    long leastKb = 0;
    long mostKb = 0;
    while (pipeline.snapshot().running) {
        std::this_thread::sleep_for(kSampleEvery);
        const StageStates stages = pipeline.stages();
        const StageState& state = stages[Stage::Compile];
        const long kb = residentKb();
        if (state.status == Status::Running && ownAtCompile < 0) {
            ownAtCompile = processSeconds(RUSAGE_SELF);
            toolsAtCompile = processSeconds(RUSAGE_CHILDREN);
        }
        if (state.status == Status::Running) {
            compile.push_back({since(), state.progress, remainingAt(state, pipeline.milliseconds()),
                               timeLeft(stages, pipeline.milliseconds()), kb,
                               state.detail.find(" large file") != std::string::npos});
            leastKb = leastKb == 0 ? kb : std::min(leastKb, kb);
            mostKb = std::max(mostKb, kb);
        } else if (compileEnd < 0 && state.status == Status::Done && !compile.empty()) {
            compileEnd = since();
            ownCompile = processSeconds(RUSAGE_SELF) - ownAtCompile;
            toolsCompile = processSeconds(RUSAGE_CHILDREN) - toolsAtCompile;
        }
    }
    const double total = since();
    if (!pipeline.snapshot().succeeded) {
        std::fprintf(stderr, "compile_estimate_bench: the build failed: %s\n", pipeline.error().c_str());
        return 1;
    }
    const StageStates stages = pipeline.stages();
    std::printf("build: %.1f s\n", total);
    for (const Stage stage : kStages) {
        std::printf("  %-28s %-8s %7.1f s  %s\n", std::string(stageTitle(stage)).c_str(),
                    std::string(statusName(stages[stage].status)).c_str(), stages[stage].seconds,
                    stages[stage].detail.c_str());
    }
    if (compileEnd < 0) {
        compileEnd = total;
    }
    if (compile.size() >= 2) {
        vlm::bench::printSummary(compile, compileEnd);
    }
    const double own = processSeconds(RUSAGE_SELF);
    const double tools = processSeconds(RUSAGE_CHILDREN);
    std::printf("launcher's own processor time: %.2f s, the tools': %.1f s (%.3f %%)\n", own, tools,
                tools > 0 ? own / tools * 100 : 0.0);
    std::printf("over the compile: the launcher's %.2f s, the tools' %.1f s (%.3f %%)\n", ownCompile,
                toolsCompile, toolsCompile > 0 ? ownCompile / toolsCompile * 100 : 0.0);
    std::printf("launcher's resident memory during the compile: %ld to %ld KB\n", leastKb, mostKb);
    return 0;
}
