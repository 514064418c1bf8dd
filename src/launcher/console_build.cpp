/*
 * Runs a build from start to finish in a terminal. runConsoleBuild checks the command line, fills
 * in the pipeline's options, starts it and then polls its stages until it stops running, printing
 * what changed. A signal handler sets a flag that the polling loop turns into a cancel, after
 * which the loop keeps reporting until the pipeline has ended. The exit code is 0 for success, 1
 * for a run that did not succeed and 2 for unusable arguments.
 */
#include "launcher/console_build.h"

#include "launcher/build_stages.h"
#include "launcher/launcher_config.h"
#include "launcher/paths.h"
#include "launcher/pipeline.h"
#include "launcher/source_tree.h"

#include <SDL3/SDL.h>
#include <array>
#include <csignal>
#include <cstdio>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// Just sets the flag, because printing or cancelling is not safe inside a signal handler.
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

constexpr std::uint64_t kHeartbeatMs = 30000;
constexpr std::uint64_t kPollMs = 500;
constexpr std::uint32_t kNapMs = 10;

// Half a second between polls, cut short when the run ends, so the launcher
// adds no idle wait to the build it reports.
void waitForPoll(const Pipeline& pipeline) {
    // Naps of 10 ms let the end of the run be seen quickly. The interrupt flag is not looked at
    // here, so a Ctrl+C can wait about half a second.
    const std::uint64_t until = SDL_GetTicks() + kPollMs;
    while (pipeline.running && SDL_GetTicks() < until) {
        SDL_Delay(kNapMs);
    }
}

void printStage(Stage stage, const StageState& state) {
    std::printf("[launcher] %s: %s", stageTitle(stage), statusName(state.status));
    if (!state.detail.empty()) {
        std::printf(", %s", state.detail.c_str());
    }
    // A negative progress or remaining time means there is no figure, and that part is left out.
    // Progress is a fraction, so 0.42 prints as 42%; remaining is in seconds, so 600 prints as 10
    // min.
    if (state.status == StageState::Status::Running && state.progress >= 0) {
        std::printf(", %.0f%%", state.progress * 100);
    }
    if (state.remaining >= 0) {
        std::printf(", about %.0f min left", state.remaining / 60);
    }
    if (state.status == StageState::Status::Done) {
        std::printf(" in %.0f s", state.seconds);
    }
    std::printf("\n");
    // Output to a pipe or file is buffered, so without the flush a reader would see progress late.
    std::fflush(stdout);
}

// Prints stages whose status changed, and running ones again every 30 s.
class ProgressPrinter {
public:
    void print(const StageStates& states) {
        const std::uint64_t now = SDL_GetTicks();
        for (std::size_t i = 0; i < kStageCount; ++i) {
            const StageState& state = states[i];
            bool due = state.status != printed[i];
            // Measured from the last repeat, not from the last status change, so a stage that has
            // just started may be repeated sooner than 30 s later.
            if (state.status == StageState::Status::Running && now - heartbeat > kHeartbeatMs) {
                due = true;
                heartbeat = now;
            }
            if (due) {
                printStage(static_cast<Stage>(i), state);
                printed[i] = state.status;
            }
        }
    }

private:
    // Starts at the status whose value is zero, so stages still in that status are not printed on
    // the first pass.
    std::array<StageState::Status, kStageCount> printed{};
    std::uint64_t heartbeat = 0;
};

// The workspace of a checkout build is the folder that holds the source tree.
fs::path checkoutWorkspace(const fs::path& repo) {
    std::error_code error;
    // Made canonical first because the parent of a relative path such as "." would be empty. If
    // that fails, the path is used as given.
    const fs::path canonical = fs::weakly_canonical(repo, error);
    return (error ? repo : canonical).parent_path();
}

} // namespace

int runConsoleBuild(const CommandLine& line, const std::optional<Payload>& payload) {
    SdlSession sdl;
    std::optional<fs::path> checkout;
    // A source tree is looked for just when there is no payload; further down, checkout is read in
    // that same case alone.
    if (!payload) {
        checkout = findRepo(line.repo, repoSearchStarts());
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

    Pipeline pipeline(productStageBodies());
    PipelineOptions options;
    if (!line.workspace.empty()) {
        options.workspace = utf8Path(line.workspace);
    } else {
        options.workspace = payload ? utf8Path(defaultGamesFolder()) : checkoutWorkspace(*checkout);
    }
    // The workspace has to be settled first: with a payload the source folder is derived from it,
    // while in a checkout the default workspace is derived from the source folder.
    options.repo = payload ? unpackedSource(options.workspace) : *checkout;
    options.payload = payload;
    options.disc = utf8Path(line.disc);
    options.jobs = line.jobs > 0 ? line.jobs : defaultJobs();
    std::printf("[launcher] building into %s with %d jobs%s\n", pathUtf8(options.workspace).c_str(),
                options.jobs, payload ? (", from release " + payload->version).c_str() : "");
    std::fflush(stdout);

    pipeline.start(options, launcherEnvironment(options.payload ? &*options.payload : nullptr, options.repo));

    ProgressPrinter printer;
    while (pipeline.running) {
        waitForPoll(pipeline);
        if (g_interrupted) {
            // Cleared so that a second Ctrl+C during a slow stop calls cancel again.
            g_interrupted = 0;
            std::puts("[launcher] stopping");
            std::fflush(stdout);
            pipeline.cancel();
        }
        printer.print(pipeline.stages());
    }
    // The run may end between a poll and the check above; show how it ended.
    printer.print(pipeline.stages());

    if (pipeline.succeeded) {
        std::printf("[launcher] ready: %s\n", pathUtf8(gamePath(options.repo)).c_str());
        return 0;
    }
    std::printf("[launcher] FAILED: %s\n", pipeline.error().c_str());
    for (const std::string& text : pipeline.log(40)) {
        std::printf("  %s\n", text.c_str());
    }
    return 1;
}

} // namespace vlm::launcher
