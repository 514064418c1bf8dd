#pragma once
// The build pipeline engine: the stages run one after the other on one worker
// thread. It owns the per-stage status that the window and the console road
// show, the build log (in memory and in the workspace's launcher.log), the error
// text of a failed run and the stop request. What the stages do is handed in by
// the owner; the product's steps come from productSteps() (product_stages.h).

#include "launcher/foundation/child_process.h"
#include "launcher/foundation/progress.h"
#include "launcher/payload/payload.h"
#include "launcher/pipeline/build_failure.h"
#include "launcher/pipeline/stage_report.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vlm::launcher {

struct CompilePlan;
class Pipeline;

const char* statusName(StageState::Status status);

struct PipelineOptions {
    std::filesystem::path repo;
    std::filesystem::path disc;
    std::filesystem::path workspace;
    std::int32_t jobs = 0;
    bool automaticJobs = false; // the jobs came from the automatic count
    std::optional<Payload> payload;
};

// True when a run on `workspace` began and never ended: the machine went off
// or the launcher was killed. The next run goes on from where it stopped.
bool lastRunUnfinished(const std::filesystem::path& workspace);

// What every stage body of a run is given.
struct StageContext {
    Pipeline& pipeline;
    const PipelineOptions& options;
    const ChildEnvironment& environment; // what the run's tools are started with
};

// A run as it stands at one moment, read under the pipeline's lock in one go,
// so that its parts agree with each other.
struct RunView {
    StageStates stages{};
    std::string error;
    std::string errorCause;              // shown under the error; often empty
    std::optional<FailureCause> failure; // what the failure's cause offers to do
    bool running = false;
    bool succeeded = false;
    bool cancelled = false; // the user stopped it
    std::uint64_t logVersion = 0;
    std::vector<std::string> log; // the last lines asked for, oldest first
};

using StageBody = std::function<bool(StageContext&)>;
using StageBodies = PerStage<StageBody>;

// What one kind of run does: a preparation before the first stage, and the bodies.
struct RunSteps {
    // Empty: nothing to prepare. False ends the run with every stage waiting;
    // it records its error through Pipeline::fail.
    StageBody prepare;
    StageBodies bodies;
};

class Pipeline final : public StageReport {
public:
    using Clock = StageClock;

    explicit Pipeline(RunSteps steps);
    explicit Pipeline(StageBodies bodies) : Pipeline(RunSteps{{}, std::move(bodies)}) {}
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Starts a run; ignored while one is running.
    void start(const PipelineOptions& options, const ChildEnvironment& environment);
    // Raises the stop request and returns at once.
    void cancel();
    // Waits until no run is under way, for at most `limit`; true when none is.
    bool wait(std::chrono::milliseconds limit) const;

    // The run as it stands, with the log's last `logLines` lines.
    RunView snapshot(std::size_t logLines = 0) const;
    StageStates stages() const;
    std::vector<std::string> log(std::size_t count) const;
    std::string error() const;
    // What is known of the error's cause, shown on a line of its own; often empty.
    std::string errorCause() const;
    // What the classifier made of the failure, when a tool or a full disk ended the run.
    std::optional<FailureCause> failure() const;

    // Called on the worker whenever a stage state or the log changes and when the
    // run ends, so a window can draw at once; set it before the first start.
    void setWakeUp(std::function<void()> wake) { wakeUp = std::move(wake); }

    // The clock behind stage times, `started`, rates and estimates; tests step
    // it instead of sleeping. Set it before the first start.
    void setClock(Clock clock) { this->clock = std::move(clock); }
    // The clock's reading in milliseconds, on the scale of StageState::started.
    std::uint64_t milliseconds() const;

    // For stage bodies, on the worker thread.
    void set(Stage stage, double progress, std::string detail) override;
    void skip(Stage stage, std::string detail);
    void line(const std::string& text) override;
    // A callback for long byte-counting work: shows "1.23 GB of 4.56 GB" on the
    // stage and returns false once a stop is requested.
    ProgressCallback byteProgress(Stage stage);
    // Changes a stage's state under the lock.
    void update(Stage stage, const std::function<void(StageState&)>& change) override;
    // Records `message` as the run's error unless one was recorded before; returns false.
    bool fail(const std::string& message) override;
    // The same, with what is known of its cause.
    bool fail(const std::string& message, const std::string& cause);
    // The same, with a cause the classifier would not find in the message.
    bool failWithCause(const std::string& message, FailureCause cause);
    // What is known of the machine and of the folder that `stage` writes into.
    SystemFacts factsFor(Stage stage) const;
    // What the stage under way still needs on disk, for a full disk's cause to say.
    void expectSpace(std::uint64_t bytes);
    // Runs one tool for a stage; true when it exits with 0.
    bool command(Stage stage, const std::vector<std::string>& args, CompilePlan* plan = nullptr,
                 const LineCallback& onLine = {});

    // Raised by cancel(); the stage bodies poll it on the worker.
    std::atomic<bool> cancelRequested{false};

private:
    void run(PipelineOptions options, ChildEnvironment environment);
    bool runStage(Stage stage, StageContext& context);
    void finish(bool ok);
    void appendLine(const std::string& text);
    // The log's last `count` lines; the caller holds stateMutex.
    std::vector<std::string> lastLines(std::size_t count) const;
    // Tells the wake-up callback, outside the lock, that something shown changed.
    void changed() const;
    void openLogFile(const std::filesystem::path& path);
    // Logs the cause and keeps it unless one was recorded before.
    void recordFailure(FailureCause cause);
    void flushLogFile(bool close);

    const RunSteps steps;
    Clock clock;
    std::function<void()> wakeUp;
    mutable std::mutex stateMutex;
    mutable std::condition_variable ended; // signalled when `running` turns false
    StageStates stageStates;
    std::deque<std::string> logLines;
    std::string errorText;
    std::string errorCauseText;
    std::optional<FailureCause> failureCause;
    bool running = false;
    bool succeeded = false;
    std::uint64_t logVersion = 0;
    std::thread worker;
    ChildEnvironment environment;    // worker only
    std::filesystem::path logFile;   // worker only
    PipelineOptions runOptions;      // worker only
    std::uint64_t spaceExpected = 0; // worker only; 0 when unknown
    std::FILE* logStream = nullptr;  // open for the run, written under stateMutex
    std::chrono::steady_clock::time_point logFlushedAt;
};

} // namespace vlm::launcher
