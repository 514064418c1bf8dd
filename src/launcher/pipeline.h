#pragma once
// The build pipeline: seven stages run one after the other on one worker thread.
// It owns the per-stage status that the window and the console road show, the
// build log (in memory and in the workspace's launcher.log), the error text of a
// failed run and the stop request. The stage bodies are handed in by the owner;
// the product's come from productStageBodies().

#include "launcher/child_process.h"
#include "launcher/json.h"
#include "launcher/payload.h"
#include "launcher/progress.h"

#include <array>
#include <atomic>
#include <chrono>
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

enum class Stage : std::uint8_t {
    CheckDisc,
    CopyDisc,
    Unpack,
    BuildRecompiler,
    Translate,
    Configure,
    Compile
};
inline constexpr std::size_t kStageCount = 7;

struct StageState {
    enum class Status : std::uint8_t { Waiting, Running, Done, Failed, AlreadyDone };

    Status status = Status::Waiting;
    double progress = -1.0; // negative: unknown
    std::string detail;
    double seconds = 0;
    double remaining = -1.0; // negative: unknown
    std::uint64_t started = 0;
    std::string note;
};

using StageStates = std::array<StageState, kStageCount>;

const char* stageTitle(Stage stage);
const char* statusName(StageState::Status status);

struct PipelineOptions {
    std::filesystem::path repo;
    std::filesystem::path disc;
    std::filesystem::path workspace;
    std::int32_t jobs = 0;
    std::optional<Payload> payload;
};

// What the stage bodies of one run share.
struct StageContext {
    Pipeline& pipeline;
    const PipelineOptions& options;
    const JsonValue& hashes;
    std::filesystem::path extractedDisc;
    std::string jobs;
    std::filesystem::path recompiler;
    std::vector<std::string> cmakeArgs;
    std::function<void()> settleClockSkew; // the clock-skew repair, for the Unpack stage
    std::string error;                     // shared with the readers the bodies call
};

using StageBody = std::function<bool(StageContext&)>;
using StageBodies = std::array<StageBody, kStageCount>;

// The bodies the launcher runs.
StageBodies productStageBodies();

class Pipeline {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit Pipeline(StageBodies bodies);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Starts a run; ignored while one is running.
    void start(const PipelineOptions& options, const ChildEnvironment& environment);
    // Raises the stop request and returns at once.
    void cancel();

    StageStates stages() const;
    std::vector<std::string> log(std::size_t count) const;
    std::string error() const;

    // For stage bodies, on the worker thread.
    void set(Stage stage, double progress, std::string detail);
    void skip(Stage stage, std::string detail);
    void line(const std::string& text);
    // A callback for long byte-counting work: shows "1.23 GB of 4.56 GB" on the
    // stage and returns false once a stop is requested.
    ProgressCallback byteProgress(Stage stage);
    // Changes a stage's state under the lock.
    void update(Stage stage, const std::function<void(StageState&)>& change);
    // Records `message` as the run's error unless one was recorded before; returns false.
    bool fail(const std::string& message);
    // Runs one tool for a stage; true when it exits with 0.
    bool command(Stage stage, const std::vector<std::string>& args, CompilePlan* plan = nullptr,
                 const LineCallback& onLine = {});

    // The steady clock behind rates and estimates; tests step it instead of sleeping.
    void setClock(Clock clock) { this->clock = std::move(clock); }

    std::atomic<bool> running{false};
    std::atomic<bool> succeeded{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<std::uint64_t> logVersion{0};

private:
    void run(PipelineOptions options, ChildEnvironment environment);
    bool runStage(Stage stage, StageContext& context);
    void openLogFile(const std::filesystem::path& path);
    void flushLogFile(bool close);

    const StageBodies bodies;
    Clock clock;
    mutable std::mutex stateMutex;
    StageStates stageStates;
    std::deque<std::string> logLines;
    std::string errorText;
    std::thread worker;
    ChildEnvironment environment;   // worker only
    std::filesystem::path logFile;  // worker only
    std::FILE* logStream = nullptr; // open for the run, written under stateMutex
    std::chrono::steady_clock::time_point logFlushedAt;
};

} // namespace vlm::launcher
