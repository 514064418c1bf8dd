#include "launcher/window/game_launch.h"

#include "base/text.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/stages/disc_stages.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_process.h>
#include <SDL3/SDL_properties.h>
#include <algorithm>

namespace vlm::launcher {
namespace {

// The "Starting" line shows until the game has run this long.
constexpr double kStartingSeconds = 2;
// A game that ends this soon did not get going: the page says why.
constexpr double kAtOnceSeconds = 5;
// The log line shown is cut at this many bytes.
constexpr std::size_t kLastLineMost = 300;

} // namespace

std::vector<std::string> gameArguments(const std::filesystem::path& repo,
                                       const std::filesystem::path& workspace, const std::string& disc) {
    return {pathUtf8(gamePath(repo)), pathUtf8(extractedDisc(workspace) / kBootName), "--iso=" + disc,
            "--gs=sdlgpu"};
}

std::filesystem::path gameLog(const std::filesystem::path& workspace) {
    return workspace / "vlm.log";
}

SDL_Process* startGame(const std::filesystem::path& repo, const BuiltFrom& from, const std::string& disc,
                       std::string& error) {
    if (!launcherBuilt(repo, from)) {
        error =
            "Build again: the game was built from another release or disc, or its files are missing from " +
            base::shownPath(extractedDisc(from.workspace)) + ".";
        return nullptr;
    }
    const std::vector<std::string> args = gameArguments(repo, from.workspace, disc);
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);

    // Without a log the game still starts, only its output is lost.
    SDL_IOStream* log = SDL_IOFromFile(pathUtf8(gameLog(from.workspace)).c_str(), "w");
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
#ifdef _WIN32
    SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_BACKGROUND_BOOLEAN, true);
#else
    // Our own child, not SDL's double-forked background process, whose exit code
    // is never known: the Play page says how the game ended. It still outlives
    // the launcher, which lets go of it without waiting.
    SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_BACKGROUND_BOOLEAN, false);
#endif
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    if (log != nullptr) {
        SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_REDIRECT);
        SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_POINTER, log);
        SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_TO_STDOUT_BOOLEAN, true);
    }
    SDL_Process* game = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    if (log != nullptr) {
        SDL_CloseIO(log); // the game holds its own handle to the file
    }
    if (game == nullptr) {
        error = std::string("The game did not start: ") + SDL_GetError();
    }
    return game;
}

GameRun::~GameRun() {
    if (process != nullptr) {
        SDL_DestroyProcess(process); // lets go of it; the game keeps running on its own
    }
}

void GameRun::started(SDL_Process* game, std::filesystem::path output, double now) {
    if (process != nullptr) {
        SDL_DestroyProcess(process);
    }
    process = game;
    log = std::move(output);
    startedAt = now;
    exitCode.reset();
    lastLine.clear();
}

void GameRun::poll(double now) {
    int code = 0;
    if (process == nullptr || exitCode || !SDL_WaitProcess(process, false, &code)) {
        return;
    }
    exitCode = code;
    endedAt = now;
    const std::string text = readText(log);
    const std::size_t end = text.find_last_not_of("\r\n \t");
    if (end != std::string::npos) {
        const std::size_t newline = text.find_last_of('\n', end);
        const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
        lastLine = text.substr(begin, std::min<std::size_t>(end + 1 - begin, kLastLineMost));
    }
}

bool GameRun::settling(double now) const {
    return process != nullptr && !exitCode && now - startedAt < kAtOnceSeconds;
}

GameStatus GameRun::status(double now) const {
    using Kind = GameStatus::Kind;
    if (process == nullptr) {
        return {};
    }
    if (!exitCode) {
        if (now - startedAt < kStartingSeconds) {
            return {Kind::Starting, "Starting\u2026"};
        }
        return {Kind::Running, "The game is running. Its output goes to " + base::shownPath(log) + "."};
    }
    // Exit code 0 is the game's own choice, however soon it came.
    if (*exitCode == 0) {
        return {Kind::Ended, "The game has ended."};
    }
    const bool atOnce = endedAt - startedAt < kAtOnceSeconds;
    std::string text = std::string(atOnce ? "The game ended at once" : "The game ended") +
                       " with exit code " + std::to_string(*exitCode);
    text += lastLine.empty() ? std::string(".") : ": " + lastLine;
    return {Kind::Failed, text};
}

} // namespace vlm::launcher
