// A tool's output cut into blocks of random sizes: the lines, and what the
// compile stage shows from them, do not depend on where the blocks were cut.
// Input: one byte of the largest block size, four bytes seeding the cuts, then the output.

#include "fuzz_support.h"
#include "launcher/foundation/child_process.h"
#include "launcher/pipeline/command_output.h"
#include "launcher/pipeline/compile_plan.h"
#include "launcher/pipeline/pipeline.h"

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

using namespace vlm;
using launcher::Stage;

namespace {

constexpr std::size_t kHeader = 5;

std::vector<std::string> linesOf(std::string_view text, std::size_t largestBlock, std::uint32_t seed) {
    std::vector<std::string> lines;
    const launcher::LineCallback collect = [&lines](const std::string& line) {
        lines.push_back(line);
    };
    std::minstd_rand cuts(seed);
    std::string pending;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t block = std::min<std::size_t>(1 + cuts() % largestBlock, text.size() - at);
        launcher::appendOutput(pending, text.data() + at, block, collect);
        at += block;
    }
    launcher::finishOutput(pending, collect);
    return lines;
}

struct Shown {
    launcher::StageState compile;
    std::vector<std::string> log;
    std::string error;
    bool succeeded = false;
};

// What the compile stage shows once `lines` went through CommandOutput, on a
// clock that steps a second a line.
Shown shownFor(const std::vector<std::string>& lines, int exitCode) {
    launcher::Pipeline pipeline{launcher::StageBodies{}};
    auto now = std::chrono::steady_clock::time_point{};
    pipeline.setClock([&now] { return now += std::chrono::seconds(1); });
    launcher::CompilePlan plan;
    for (const char* name : {"a", "b", "FUN_00100000"}) {
        const double cost = launcher::compileCost(name, 2000000);
        plan.files[name] = {cost, false};
        plan.totalCost += cost;
    }
    plan.forgetCompiled();

    Shown shown;
    launcher::CommandOutput output(pipeline, Stage::Compile, &plan,
                                   [&now] { return now += std::chrono::seconds(1); });
    for (const std::string& line : lines) {
        output.take(line);
        const launcher::StageState state = pipeline.stages()[Stage::Compile];
        fuzz::check(state.progress <= 1.0 && !std::isnan(state.progress));
        // Negative means unknown; an estimate is a number of seconds.
        fuzz::check(std::isfinite(state.remaining));
    }
    shown.succeeded = output.conclude(exitCode, "");
    shown.compile = pipeline.stages()[Stage::Compile];
    shown.log = pipeline.log(lines.size() + 1);
    shown.error = pipeline.error();
    return shown;
}

bool same(const Shown& a, const Shown& b) {
    return a.compile.progress == b.compile.progress && a.compile.detail == b.compile.detail &&
           a.compile.remaining == b.compile.remaining && a.compile.note == b.compile.note && a.log == b.log &&
           a.error == b.error && a.succeeded == b.succeeded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) {
        return 0;
    }
    const std::size_t largestBlock = 1 + data[0];
    const std::uint32_t seed =
        data[1] | data[2] << 8 | data[3] << 16 | static_cast<std::uint32_t>(data[4]) << 24;
    const std::string_view text = fuzz::asText(data + kHeader, size - kHeader);

    const std::vector<std::string> whole = linesOf(text, text.size() + 1, 0);
    const std::vector<std::string> cut = linesOf(text, largestBlock, seed);
    fuzz::check(cut == whole);
    // The lines are the text's bytes in order, without its line breaks.
    std::string joined;
    for (const std::string& line : whole) {
        fuzz::check(!line.empty() && line.find_first_of("\r\n") == std::string::npos);
        joined += line;
    }
    std::string unbroken(text);
    std::erase_if(unbroken, [](char c) { return c == '\r' || c == '\n'; });
    fuzz::check(joined == unbroken);

    const int exitCode = seed % 3 == 0 ? 1 : 0;
    fuzz::check(same(shownFor(whole, exitCode), shownFor(cut, exitCode)));
    return 0;
}
