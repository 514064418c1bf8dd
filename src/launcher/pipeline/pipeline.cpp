#include "launcher/pipeline/pipeline.h"

#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"
#include "launcher/foundation/workspace_lock.h"
#include "launcher/pipeline/command_output.h"
#include "launcher/pipeline/compile_plan.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <array>

namespace vlm::launcher {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

constexpr std::size_t kLogLimit = 4000;
// The log file is buffered for speed and flushed at least this often.
constexpr auto kLogFlushInterval = std::chrono::milliseconds(250);

// The tool's lines kept to tell why it failed; Ninja's counters are not kept.
constexpr std::size_t kKeptLines = 2000;

constexpr std::array<const char*, kStatusCount> kStatusNames = {"waiting", "running", "done", "failed",
                                                                "already done"};

// Checked before anything is made: a workspace the tools cannot take is not even created.
std::string unsafePathProblem(const PipelineOptions& options) {
    for (const auto& [name, folder] :
         {std::pair{"workspace", &options.workspace}, {"source tree", &options.repo}}) {
        if (std::string problem = toolPathProblem(name, *folder); !problem.empty()) {
            return problem + " Choose another folder.";
        }
    }
    if (std::string problem = toolPathProblem("disc image", options.disc); !problem.empty()) {
        return problem + " " + kRenameTheDisc;
    }
    return {};
}

// There while a run is under way; a run that ends in any way removes it.
fs::path unfinishedMarker(const fs::path& workspace) {
    return workspace / "launcher-running.txt";
}

// Free space where `folder` is, or in the nearest folder above it that exists.
std::optional<std::uint64_t> freeSpace(fs::path folder) {
    for (;;) {
        std::error_code failed;
        const fs::space_info space = fs::space(folder, failed);
        if (!failed) {
            return space.available;
        }
        if (!folder.has_relative_path()) {
            return std::nullopt;
        }
        folder = folder.parent_path();
    }
}

} // namespace

bool lastRunUnfinished(const fs::path& workspace) {
    std::error_code failed;
    return fs::is_regular_file(unfinishedMarker(workspace), failed);
}

const char* statusName(StageState::Status status) {
    const auto index = static_cast<std::size_t>(status);
    return index < kStatusCount ? kStatusNames[index] : "";
}

Pipeline::Pipeline(RunSteps steps) : steps(std::move(steps)), clock([] { return steady_clock::now(); }) {}

Pipeline::~Pipeline() {
    cancelRequested = true;
    if (worker.joinable()) {
        worker.join();
    }
}

void Pipeline::start(const PipelineOptions& options, const ChildEnvironment& childEnvironment) {
    if (std::lock_guard lock(stateMutex); running) {
        return;
    }
    if (worker.joinable()) {
        worker.join();
    }
    cancelRequested = false;
    {
        std::lock_guard lock(stateMutex);
        stageStates = {};
        logLines.clear();
        errorText.clear();
        errorCauseText.clear();
        failureCause.reset();
        ++logVersion;
        succeeded = false;
        running = true;
    }
    worker = std::thread(&Pipeline::run, this, options, childEnvironment);
}

void Pipeline::cancel() {
    cancelRequested = true;
}

bool Pipeline::wait(std::chrono::milliseconds limit) const {
    std::unique_lock lock(stateMutex);
    return ended.wait_for(lock, limit, [this] { return !running; });
}

std::uint64_t Pipeline::milliseconds() const {
    return millisecondsOf(clock());
}

RunView Pipeline::snapshot(std::size_t logLines) const {
    RunView view;
    std::lock_guard lock(stateMutex);
    view.stages = stageStates;
    view.error = errorText;
    view.errorCause = errorCauseText;
    view.failure = failureCause;
    view.running = running;
    view.succeeded = succeeded;
    // A stop asked for after the last stage had passed leaves a success a success.
    view.cancelled = !running && !succeeded && cancelRequested;
    view.logVersion = logVersion;
    view.log = lastLines(logLines);
    return view;
}

StageStates Pipeline::stages() const {
    std::lock_guard lock(stateMutex);
    return stageStates;
}

std::vector<std::string> Pipeline::log(std::size_t count) const {
    std::lock_guard lock(stateMutex);
    return lastLines(count);
}

std::vector<std::string> Pipeline::lastLines(std::size_t count) const {
    const std::size_t n = std::min(count, logLines.size());
    return {logLines.end() - static_cast<std::ptrdiff_t>(n), logLines.end()};
}

std::string Pipeline::error() const {
    std::lock_guard lock(stateMutex);
    return errorText;
}

std::string Pipeline::errorCause() const {
    std::lock_guard lock(stateMutex);
    return errorCauseText;
}

std::optional<FailureCause> Pipeline::failure() const {
    std::lock_guard lock(stateMutex);
    return failureCause;
}

SystemFacts Pipeline::factsFor(Stage stage) const {
    SystemFacts facts;
    facts.jobs = runOptions.jobs;
    facts.automaticJobs = runOptions.automaticJobs;
    facts.processors = SDL_GetNumLogicalCPUCores();
    facts.memoryBytes = static_cast<std::uint64_t>(std::max(SDL_GetSystemRAM(), 0)) * 1024 * 1024;
    // The disc stages and the unpacking write into the workspace, the tools into the build folder.
    const fs::path folder = stage < Stage::BuildRecompiler ? runOptions.workspace : runOptions.repo / "build";
    facts.folder = pathUtf8(folder);
    facts.freeBytes = freeSpace(folder);
    facts.neededBytes = spaceExpected;
    return facts;
}

void Pipeline::expectSpace(std::uint64_t bytes) {
    spaceExpected = bytes;
}

void Pipeline::recordFailure(FailureCause cause) {
    if (cause.kind != FailureKind::Unknown || !cause.cause.empty()) {
        line(std::string("Cause: ") + failureKindName(cause.kind) + ": " + cause.cause);
    }
    std::lock_guard lock(stateMutex);
    if (!failureCause) {
        if (errorCauseText.empty()) {
            errorCauseText = cause.cause;
        }
        failureCause = std::move(cause);
    }
}

void Pipeline::update(Stage stage, const std::function<void(StageState&)>& change) {
    {
        std::lock_guard lock(stateMutex);
        change(stageStates[stage]);
    }
    changed();
}

void Pipeline::set(Stage stage, double progress, std::string detail) {
    {
        std::lock_guard lock(stateMutex);
        StageState& state = stageStates[stage];
        state.progress = progress;
        state.detail = std::move(detail);
    }
    changed();
}

void Pipeline::skip(Stage stage, std::string detail) {
    {
        std::lock_guard lock(stateMutex);
        StageState& state = stageStates[stage];
        state.status = StageState::Status::AlreadyDone;
        state.detail = std::move(detail);
    }
    changed();
}

void Pipeline::changed() const {
    if (wakeUp) {
        wakeUp();
    }
}

ProgressCallback Pipeline::byteProgress(Stage stage) {
    return [this, stage](std::uint64_t done, std::uint64_t total) {
        set(stage, total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total),
            gigabytesOf(done, total));
        return !cancelRequested;
    };
}

bool Pipeline::fail(const std::string& message) {
    return fail(message, {});
}

bool Pipeline::fail(const std::string& message, const std::string& cause) {
    std::lock_guard lock(stateMutex);
    if (errorText.empty()) {
        errorText = message;
        errorCauseText = cause;
    }
    return false;
}

bool Pipeline::failWithCause(const std::string& message, FailureCause cause) {
    if (!error().empty()) {
        return false;
    }
    fail(message, cause.cause);
    recordFailure(std::move(cause));
    return false;
}

void Pipeline::line(const std::string& text) {
    appendLine(text);
    changed();
}

void Pipeline::appendLine(const std::string& text) {
    std::lock_guard lock(stateMutex);
    logLines.push_back(text);
    if (logLines.size() > kLogLimit) {
        logLines.pop_front();
    }
    ++logVersion;
    if (logStream != nullptr) {
        std::fwrite(text.data(), 1, text.size(), logStream);
        std::fputc('\n', logStream);
        const auto now = clock();
        if (now - logFlushedAt >= kLogFlushInterval) {
            std::fflush(logStream);
            logFlushedAt = now;
        }
    }
}

void Pipeline::openLogFile(const fs::path& path) {
    std::lock_guard lock(stateMutex);
    logFile = path;
    std::error_code ignored;
    fs::remove(logFile, ignored);
    logStream = openFile(logFile, "ab");
    if (logStream != nullptr) {
        std::setvbuf(logStream, nullptr, _IOFBF, 1 << 16);
    }
    logFlushedAt = clock();
}

void Pipeline::flushLogFile(bool close) {
    std::lock_guard lock(stateMutex);
    if (logStream == nullptr) {
        return;
    }
    std::fflush(logStream);
    logFlushedAt = clock();
    if (close) {
        std::fclose(logStream);
        logStream = nullptr;
    }
}

void Pipeline::run(PipelineOptions options, ChildEnvironment childEnvironment) {
    runOptions = options;
    spaceExpected = 0;
    environment = std::move(childEnvironment);
    environment.variables.emplace_back("NINJA_STATUS", "[%f/%t] ");
    environment.variables.emplace_back("PYTHONUTF8", "1");

    // The tools run in folders of their own: a relative path would mean something else there.
    for (fs::path* path : {&options.repo, &options.disc, &options.workspace}) {
        std::error_code failed;
        if (!path->empty()) {
            fs::path absolute = fs::absolute(*path, failed);
            *path = failed ? *path : absolute.lexically_normal();
        }
    }
    const std::string pathProblem = unsafePathProblem(options);
    bool ok = pathProblem.empty() || fail(pathProblem);
    // Held for the whole run; a second run on this workspace must not even replace the log.
    WorkspaceLock lock;
    std::string lockError;
    ok = ok && (lock.acquire(options.workspace, lockError) || fail(lockError));
    // A checkout's build folder lies outside the workspace, and two runs with
    // different workspaces would otherwise build into it at once. A release's
    // source lies inside the locked workspace.
    WorkspaceLock treeLock;
    ok = ok && (options.payload || treeLock.acquireBuildFolder(options.repo / "build", lockError) ||
                fail(lockError));
    // Only a run that holds the lock marks the workspace, and unmarks it.
    const bool marked = ok;
    if (ok) {
        openLogFile(options.workspace / "launcher.log");
        if (lastRunUnfinished(options.workspace)) {
            line("The last build did not finish; this one goes on from where it stopped.");
        }
        writeText(unfinishedMarker(options.workspace), "");
    }

    StageContext context{*this, options, environment};
    ok = ok && (!steps.prepare || steps.prepare(context));
    for (std::size_t i = 0; ok && i < kStageCount; ++i) {
        ok = runStage(kStages[i], context);
        if (!ok && !cancelRequested && !failure()) {
            // Our own copy or unpack may have found the disk full.
            if (FailureCause cause = classifyMessage(error(), factsFor(kStages[i]));
                cause.kind != FailureKind::Unknown) {
                recordFailure(std::move(cause));
            }
        }
    }
    flushLogFile(true);
    if (marked) {
        std::error_code ignored;
        fs::remove(unfinishedMarker(options.workspace), ignored);
    }
    // Free before the run counts as ended: a run started the moment this one
    // ends (Build again) must find the folders free.
    treeLock.release();
    lock.release();
    // SDL keeps per-thread error texts; free this thread's before it ends.
    SDL_CleanupTLS();
    finish(ok);
}

void Pipeline::finish(bool ok) {
    {
        // Under the lock, so a waiter cannot miss the change.
        std::lock_guard lock(stateMutex);
        succeeded = ok;
        running = false;
    }
    ended.notify_all();
    changed();
}

bool Pipeline::runStage(Stage stage, StageContext& context) {
    if (cancelRequested) {
        return fail(kCancelled); // a stop between two stages
    }
    const auto began = clock();
    update(stage, [began](StageState& state) {
        state.status = StageState::Status::Running;
        state.started = millisecondsOf(began);
    });
    line(std::string("== ") + stageTitle(stage));

    const StageBody& body = steps.bodies[stage];
    const bool ok = body && body(context);
    const auto finished = clock();

    {
        std::lock_guard lock(stateMutex);
        StageState& state = stageStates[stage];
        state.seconds = std::chrono::duration<double>(finished - began).count();
        state.remaining = -1.0;
        state.note.clear();
        if (ok) {
            if (state.status == StageState::Status::Running) {
                state.status = StageState::Status::Done;
            }
            state.progress = 1.0;
        } else {
            state.status = StageState::Status::Failed;
            if (errorText.empty()) {
                errorText =
                    cancelRequested ? kCancelled : std::string(stageTitle(stage)) + " failed; see the log.";
            }
        }
    }
    flushLogFile(false);
    return ok;
}

bool Pipeline::command(Stage stage, const std::vector<std::string>& args, CompilePlan* plan,
                       const LineCallback& onLine) {
    std::string commandLine = "$";
    for (const std::string& arg : args) {
        commandLine += ' ';
        commandLine += arg;
    }
    line(commandLine);

    CommandOutput output(*this, stage, plan, clock, onLine);
    std::deque<std::string> kept;
    std::string processError;
    const int exitCode = runProcess(
        args, environment,
        [&output, &kept](const std::string& text) {
            output.take(text);
            std::uint64_t done = 0;
            std::uint64_t total = 0;
            if (!parseNinjaProgress(text, done, total) || total == 0) {
                kept.push_back(text);
                if (kept.size() > kKeptLines) {
                    kept.pop_front();
                }
            }
        },
        cancelRequested, processError);
    const bool errorBefore = !error().empty();
    if (output.conclude(exitCode, processError)) {
        return true;
    }
    if (!errorBefore && !cancelRequested && processError.empty()) {
        const std::vector<std::string> lines(kept.begin(), kept.end());
        FailureCause cause = classifyFailure(exitCode, args.front(), lines, factsFor(stage));
        if (cause.command.empty()) {
            cause.command = commandLine.substr(2);
        }
        recordFailure(std::move(cause));
    }
    return false;
}

} // namespace vlm::launcher
