#include "launcher/pipeline/command_output.h"

#include "launcher/foundation/text_format.h"
#include "launcher/pipeline/compile_plan.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace vlm::launcher {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kNoWork = "ninja: no work to do.";
constexpr std::array kToolchainPrefixes = {
    "Visual Studio has no Windows SDK:"sv,
    "Visual Studio's environment script failed:"sv,
};
// Lines that say nothing about where the tool has got to.
constexpr std::array kUnreadablePrefixes = {"[error]"sv, "[warning]"sv, "Unknown "sv, "ninja: "sv};
// CMake's edges that bring build.ninja up to date before Ninja starts over on
// the real plan: their "[0/2]" counts nothing of the game.
constexpr std::array kBuildFileChecks = {"Re-checking globbed directories"sv, "Re-running CMake"sv};
constexpr const char* kFinishingLine =
    "Finishing: the last steps print nothing until they end, which can take a long while.";
constexpr const char* kFinishingNote =
    "Almost done. The last steps, the largest files and then linking the game, show no progress and can "
    "look stuck for a long while. They aren't: let them finish.";

constexpr double kRateWarmUpSeconds = 5.0;
constexpr std::uint64_t kFinishingEdges = 12;
constexpr std::uint64_t kRebuildMargin = 2000;

bool startsWithAny(std::string_view text, std::span<const std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [text](std::string_view prefix) { return text.starts_with(prefix); });
}

// done × 20 ≥ total, without overflowing.
bool fivePercentDone(std::uint64_t done, std::uint64_t total) {
    return done >= total / 20 + (total % 20 != 0 ? 1 : 0);
}

} // namespace

CommandOutput::CommandOutput(StageReport& report, Stage stage, CompilePlan* plan, StageClock clock,
                             const LineCallback& onLine)
    : report(report), stage(stage), plan(plan), clock(std::move(clock)), onLine(onLine), began(this->clock()),
      rateStart(began), baseline(plan != nullptr ? plan->left : 0) {}

void CommandOutput::take(const std::string& line) {
    report.line(line);
    if (startsWithAny(line, kToolchainPrefixes)) {
        toolchainMessage = line;
    }
    if (onLine) {
        onLine(line);
    }
    if (line == kNoWork) {
        noWork = true;
    }
    std::uint64_t done = 0;
    std::uint64_t lineTotal = 0;
    if (!parseNinjaProgress(line, done, lineTotal) || lineTotal == 0) {
        takeReadableLine(line);
        return;
    }
    const std::size_t split = line.find("] ");
    const std::string_view description =
        split == std::string::npos ? std::string_view() : std::string_view(line).substr(split + 2);
    if (startsWithAny(description, kBuildFileChecks)) {
        takeReadableLine(std::string(description));
        return;
    }
    takeProgress(line, done, lineTotal);
}

void CommandOutput::takeProgress(const std::string& line, std::uint64_t done, std::uint64_t lineTotal) {
    const TimePoint now = clock();
    total = lineTotal;
    struct Shown {
        double progress;
        double remaining = -1.0;
    } shown{plan != nullptr ? plannedFraction(line, lineTotal, now)
                            : static_cast<double>(done) / static_cast<double>(lineTotal)};

    if (!sawProgress) {
        sawProgress = true;
        restartRate(now, done);
    }
    // A slow or fast start says little about the speed of the rest.
    if (!rateRestarted && lineTotal >= 3 && fivePercentDone(done, lineTotal)) {
        rateRestarted = true;
        restartRate(now, done);
        schedule.measureFromNow();
    }

    if (plan != nullptr && !finishingShown && plan->left == 0 && done < lineTotal &&
        lineTotal - done <= kFinishingEdges) {
        showFinishing();
    }

    const double seconds = std::chrono::duration<double>(now - rateStart).count();
    const double rate =
        seconds > kRateWarmUpSeconds ? (static_cast<double>(done) - rateStartDone) / seconds : 0.0;

    detail.clear();
    detail += thousands(done);
    detail += " of ";
    detail += thousands(lineTotal);
    const std::uint64_t large = plan != nullptr ? plan->largeLeft : 0;
    if (large > 0) {
        detail += "  ";
        detail += std::to_string(large);
        detail += large == 1 ? " large file left" : " large files left";
    }
    // The large files are in the schedule by their weight or their last time,
    // so they need not hide the estimate.
    if (!finishingShown) {
        shown.remaining = timeLeft(done, lineTotal, rateRestarted ? rate : 0.0, now);
    }
    const std::uint64_t estimatedAt = shown.remaining >= 0 ? millisecondsOf(now) : 0;
    report.update(stage, [this, &shown, estimatedAt](StageState& state) {
        state.progress = std::min(shown.progress, 1.0);
        state.detail.assign(detail);
        state.remaining = shown.remaining;
        state.estimatedAt = estimatedAt;
    });
}

double CommandOutput::plannedFraction(const std::string& line, std::uint64_t lineTotal, TimePoint now) {
    if (!planChecked && lineTotal >= 3) {
        planChecked = true;
        // Far more edges than the object files suggested: everything rebuilds,
        // after a change of compiler flags for example.
        if (lineTotal > baseline + kRebuildMargin) {
            plan->forgetCompiled();
            baseline = plan->files.size();
            scheduled = false;
        }
    }
    if (!scheduled) {
        scheduled = true;
        schedule.start(*plan, plan->jobs, 0.0);
    }
    const std::size_t split = line.find("] ");
    CompilePlan::File* const file =
        split == std::string::npos ? nullptr : plan->fileOf(std::string_view(line).substr(split + 2));
    if (file == nullptr) {
        otherEdges += 1; // linking, runtime sources and other edges outside the plan
        schedule.finish(nullptr, secondsSinceBegan(now));
    } else if (!file->compiled) {
        plan->finish(std::string_view(line).substr(split + 2));
        schedule.finish(file, secondsSinceBegan(now));
    }
    const double edgesOutside =
        std::max(static_cast<double>(lineTotal) - static_cast<double>(baseline), otherEdges);
    return (otherEdges + plan->doneCost) / (edgesOutside + plan->totalCost);
}

double CommandOutput::secondsSinceBegan(TimePoint now) const {
    return std::chrono::duration<double>(now - began).count();
}

double CommandOutput::timeLeft(std::uint64_t done, std::uint64_t lineTotal, double rate,
                               TimePoint now) const {
    const std::uint64_t edgesLeft = lineTotal - std::min(done, lineTotal);
    if (plan == nullptr) {
        return rate > 0 ? static_cast<double>(edgesLeft) / rate : -1.0;
    }
    // A first build learns its speed from its own files, once past its start;
    // a later one starts from the last build's times.
    if (!plan->lastTimesKnown && !rateRestarted) {
        return -1.0;
    }
    // The edges left that no planned file accounts for.
    const std::uint64_t othersLeft = edgesLeft > plan->left ? edgesLeft - plan->left : 0;
    return schedule.secondsLeft(secondsSinceBegan(now), edgesLeft, othersLeft, plan->otherEdgeWork);
}

void CommandOutput::showFinishing() {
    finishingShown = true;
    report.line(kFinishingLine);
    report.update(stage, [](StageState& state) { state.note = kFinishingNote; });
}

void CommandOutput::takeReadableLine(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos ||
        startsWithAny(std::string_view(line).substr(first), kUnreadablePrefixes)) {
        return;
    }
    report.update(stage, [&line](StageState& state) {
        if (state.progress >= 0) {
            return; // a counter is on show; it says more than any line
        }
        state.detail = shortLine(line);
    });
}

void CommandOutput::restartRate(TimePoint now, std::uint64_t done) {
    rateStart = now;
    rateStartDone = static_cast<double>(done);
}

bool CommandOutput::conclude(int exitCode, const std::string& processError) {
    if (exitCode == 0) {
        if (noWork) {
            report.set(stage, 1.0, "Up to date");
        } else if (sawProgress) {
            report.set(stage, 1.0, thousands(total) + " of " + thousands(total));
        }
        return true;
    }
    if (!processError.empty()) {
        return report.fail(processError);
    }
    if (!toolchainMessage.empty()) {
        return report.fail(toolchainMessage);
    }
    return report.fail(std::string(stageTitle(stage)) + " failed; the log shows why.");
}

} // namespace vlm::launcher
