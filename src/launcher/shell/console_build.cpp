#include "launcher/shell/console_build.h"

#include "base/text.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/shell/console_progress.h"
#include "launcher/stages/build_stages.h"
#include "launcher/stages/product_stages.h"

#include <SDL3/SDL.h>
#include <csignal>
#include <cstdio>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int) {
    g_interrupted = 1;
}

// SDL is shut down however the road ends.
struct SdlSession {
    SdlSession() { SDL_Init(0); }
    ~SdlSession() { SDL_Quit(); }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

constexpr std::chrono::milliseconds kPoll{500};

void print(ConsoleProgress& progress, const Pipeline& pipeline) {
    for (const std::string& line : progress.due(pipeline.stages(), pipeline.milliseconds())) {
        std::puts(line.c_str());
        std::fflush(stdout);
    }
}

// An argument as a user would type it again.
std::string typed(const std::string& argument) {
    return argument.find_first_of(" \t'\"") == std::string::npos ? argument : "\"" + argument + "\"";
}

// The command that builds again, with `jobs` when it is positive.
std::string buildAgain(const CommandLine& line, std::int32_t jobs) {
    std::string command = "vlm-launcher --build";
    for (const auto& [option, value] :
         {std::pair{"--repo", &line.repo}, {"--disc", &line.disc}, {"--workspace", &line.workspace}}) {
        if (!value->empty()) {
            command += std::string(" ") + option + " " + typed(*value);
        }
    }
    const std::int32_t count = jobs > 0 ? jobs : line.jobs;
    return count > 0 ? command + " --jobs " + std::to_string(count) : command;
}

// The way out of a recognised failure, as a command to run.
void printWayOut(const CommandLine& line, const FailureCause& cause) {
    switch (cause.kind) {
    case FailureKind::OutOfMemory:
        if (cause.action == FailureAction::BuildWithFewerJobs) {
            std::printf("[launcher] to build again with %d jobs: %s\n", cause.retryJobs,
                        buildAgain(line, cause.retryJobs).c_str());
        }
        break;
    case FailureKind::DiskFull:
    case FailureKind::Interrupted:
        std::printf("[launcher] then build again: %s\n", buildAgain(line, 0).c_str());
        break;
    case FailureKind::Unknown:
    case FailureKind::MissingPiece:
    case FailureKind::ToolCrashed:
        break;
    }
}

} // namespace

int runConsoleBuild(const CommandLine& line, const std::optional<Payload>& payload,
                    const std::string& payloadProblem) {
    SdlSession sdl;
    std::optional<fs::path> checkout;
    if (!payload) {
        checkout = findRepo(line.repo, repoSearchStarts());
        if (!checkout && !line.repo.empty()) {
            std::fprintf(stderr, "not inside a Velmora source tree: %s\n", notASourceTree(line.repo).c_str());
            return 2;
        }
        if (!checkout && !payloadProblem.empty()) {
            std::fprintf(stderr, "%s\n", payloadProblem.c_str());
            return 2;
        }
        if (!checkout) {
            std::fputs("not inside a Velmora source tree; pass --repo\n", stderr);
            return 2;
        }
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    if (line.disc.empty()) {
        std::fputs("--build needs --disc\n", stderr);
        return 2;
    }

    Pipeline pipeline(productSteps());
    const PipelineOptions options =
        runOptions(LauncherConfig{.disc = line.disc, .workspace = line.workspace, .jobs = line.jobs}, payload,
                   checkout.value_or(fs::path()));
    std::printf("[launcher] building into %s with %d jobs%s\n", base::shownPath(options.workspace).c_str(),
                options.jobs, payload ? (", from release " + payload->version).c_str() : "");
    if (lastRunUnfinished(options.workspace)) {
        std::puts("[launcher] The last build did not finish; this one goes on from where it stopped.");
    }
    std::fflush(stdout);

    pipeline.start(options, launcherEnvironment(options.payload ? &*options.payload : nullptr, options.repo));

    ConsoleProgress progress;
    // Cut short when the run ends, so the launcher adds no idle wait to the build it reports.
    for (bool ended = false; !ended;) {
        ended = pipeline.wait(kPoll);
        if (g_interrupted && !ended) {
            g_interrupted = 0;
            std::puts("[launcher] stopping");
            std::fflush(stdout);
            pipeline.cancel();
        }
        print(progress, pipeline);
    }

    const RunView run = pipeline.snapshot(40);
    if (run.succeeded) {
        std::printf("[launcher] ready: %s\n", base::shownPath(gamePath(options.repo)).c_str());
        return 0;
    }
    std::printf("[launcher] FAILED: %s\n", run.error.c_str());
    if (!run.errorCause.empty()) {
        std::printf("[launcher] %s\n", run.errorCause.c_str());
    }
    if (run.failure) {
        printWayOut(line, *run.failure);
    }
    for (const std::string& text : run.log) {
        std::printf("  %s\n", text.c_str());
    }
    return 1;
}

} // namespace vlm::launcher
