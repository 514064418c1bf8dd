// How many Ninja progress lines per second the compile stage's line handler
// takes, following a 20,000-file plan with the log going to a real launcher.log.
// The lines are formatted inside the timed loop, so the figure is a lower bound.
// Also the resident memory once the in-memory log is full and at the end: the
// log keeps its last 4,000 lines, so a long build must not grow it.

#include "launcher/pipeline/command_output.h"
#include "launcher/pipeline/compile_plan.h"
#include "launcher/pipeline/pipeline.h"
#include "resident_memory.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vlm::launcher;
using std::chrono::steady_clock;

constexpr int kFiles = 20'000;
constexpr int kLines = 1'000'000;
constexpr double kTargetLinesPerSecond = 500'000;

long residentWhenFull = 0;
long residentAtEnd = 0;

std::string fileName(int index) {
    return "FUN_" + std::to_string(index) + ".cpp";
}

// One in a hundred files is large, as the translator's biggest functions are.
CompilePlan benchPlan() {
    CompilePlan plan;
    for (int i = 0; i < kFiles; ++i) {
        const double cost = i % 100 == 0 ? 150.0 : 1.0;
        plan.files["SLUS_990.17/" + fileName(i)] = {cost, false};
        plan.totalCost += cost;
    }
    plan.forgetCompiled();
    return plan;
}

void appendCount(std::string& line, int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, end);
}

double feedLines(Pipeline& pipeline) {
    CompilePlan plan = benchPlan();
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back(fileName(i) + ".o");
    }
    CommandOutput output(pipeline, Stage::Compile, &plan, [] { return steady_clock::now(); });
    std::string line;
    const auto began = steady_clock::now();
    for (int i = 1; i <= kLines; ++i) {
        line.clear();
        line += '[';
        appendCount(line, i);
        line += '/';
        appendCount(line, kLines);
        line += "] Building CXX object src/runtime/CMakeFiles/vlm.dir/__/__/build/generated/SLUS_990.17/";
        line += names[static_cast<std::size_t>(i % kFiles)];
        output.take(line);
        if (i == 10'000) {
            residentWhenFull = residentKb();
        }
    }
    const double seconds = std::chrono::duration<double>(steady_clock::now() - began).count();
    residentAtEnd = residentKb();
    return seconds;
}

} // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("vlm-command-bench-" + std::to_string(getpid()));
    double seconds = 0;
    StageBodies bodies;
    bodies.fill([](StageContext&) { return true; });
    bodies[Stage::Compile] = [&seconds](StageContext& context) {
        seconds = feedLines(context.pipeline);
        return true;
    };
    {
        Pipeline pipeline(bodies);
        PipelineOptions options;
        options.repo = root / "repo";
        options.workspace = root / "workspace";
        pipeline.start(options, {});
        pipeline.wait(std::chrono::minutes(10));
        if (!pipeline.snapshot().succeeded) {
            std::fprintf(stderr, "the run failed: %s\n", pipeline.error().c_str());
            return 1;
        }
    }
    std::error_code error;
    const auto logBytes = fs::file_size(root / "workspace/launcher.log", error);
    fs::remove_all(root, error);

    const double rate = kLines / seconds;
    std::printf(
        "command_bench: %d lines in %.3f s: %.0f lines per second (target %.0f); launcher.log %ju bytes\n",
        kLines, seconds, rate, kTargetLinesPerSecond, static_cast<std::uintmax_t>(logBytes));
    std::printf("command_bench: resident memory after 10,000 lines %ld KB, after %d lines %ld KB\n",
                residentWhenFull, kLines, residentAtEnd);
    return rate >= kTargetLinesPerSecond ? 0 : 1;
}
