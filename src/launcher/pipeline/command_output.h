#pragma once
// Follows the output of one tool that a stage runs: logs every line, turns
// Ninja's "[done/total]" prefixes into the stage's bar, count and time left,
// keeps a readable last line for tools without a counter, and decides the
// stage's outcome and error text once the tool has exited.

#include "launcher/foundation/child_process.h"
#include "launcher/pipeline/compile_schedule.h"
#include "launcher/pipeline/stage_report.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace vlm::launcher {

struct CompilePlan;

// The run state of one Pipeline::command call. Every line costs constant work,
// but for a compile's time left, which lays out the files left (some 10 ms
// over a build of 4,000 files); the only allocations are the log's copy, the
// schedule's start and, rarely, a longer detail text.
class CommandOutput {
public:
    CommandOutput(StageReport& report, Stage stage, CompilePlan* plan, StageClock clock,
                  const LineCallback& onLine = {});

    void take(const std::string& line);
    // Sets the final count or "Up to date" after exit code 0, else records the
    // error; true when the tool succeeded.
    bool conclude(int exitCode, const std::string& processError);

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    void takeProgress(const std::string& line, std::uint64_t done, std::uint64_t total);
    double plannedFraction(const std::string& line, std::uint64_t total, TimePoint now);
    // Seconds left: with a plan from its schedule, else the edges left at the
    // rate (0: not measured); negative when unknown.
    double timeLeft(std::uint64_t done, std::uint64_t total, double rate, TimePoint now) const;
    double secondsSinceBegan(TimePoint now) const;
    void showFinishing();
    void takeReadableLine(const std::string& line);
    void restartRate(TimePoint now, std::uint64_t done);

    StageReport& report;
    const Stage stage;
    CompilePlan* const plan;
    const StageClock clock;
    const LineCallback onLine;

    std::string toolchainMessage;
    bool noWork = false;
    bool sawProgress = false;
    std::uint64_t total = 0;
    TimePoint began;
    TimePoint rateStart;
    double rateStartDone = 0;
    CompileSchedule schedule; // with a plan: which files run and how fast they go
    bool scheduled = false;
    bool rateRestarted = false;
    bool planChecked = false;
    std::uint64_t baseline = 0;
    double otherEdges = 0;
    bool finishingShown = false;
    std::string detail; // formatted outside the lock, then copied into the stage
};

} // namespace vlm::launcher
