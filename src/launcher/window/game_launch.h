#pragma once
// Starting the built game: a separate background process with the extracted
// disc's boot file and the disc image as arguments, its output in the
// workspace's vlm.log. The launcher watches whether it still runs, so the Play
// page can say so, but never waits for it or stops it.

#include "launcher/stages/build_stages.h"

#include <SDL3/SDL_process.h>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

// The game's command line: the game, the boot file in the extracted disc,
// "--iso=" with `disc` exactly as configured, "--gs=sdlgpu".
std::vector<std::string> gameArguments(const std::filesystem::path& repo,
                                       const std::filesystem::path& workspace, const std::string& disc);

// workspace / "vlm.log", emptied at every start.
std::filesystem::path gameLog(const std::filesystem::path& workspace);

// Starts the game built in `repo` when the build there is current for `from`,
// in the launcher's working folder and with its own environment. False with
// `error` set when the build is not current or the process cannot be created.
// The process is returned (null on failure); SDL_DestroyProcess lets go of it
// and leaves the game running.
SDL_Process* startGame(const std::filesystem::path& repo, const BuiltFrom& from, const std::string& disc,
                       std::string& error);

// What the Play page says about the last game started.
struct GameStatus {
    enum class Kind : std::uint8_t { None, Starting, Running, Ended, Failed };
    Kind kind = Kind::None;
    std::string text;
};

// The last game started from this window, watched without waiting for it.
class GameRun {
public:
    GameRun() = default;
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Takes over `process`, started at `now` with its output in `log`.
    void started(SDL_Process* process, std::filesystem::path log, double now);
    // Looks whether the game has ended; once it has, keeps its exit code and
    // the last line of its log.
    void poll(double now);
    GameStatus status(double now) const;
    // Whether what status() says may change soon without any input: while the
    // game starts, and while an end would still count as at once.
    bool settling(double now) const;

private:
    SDL_Process* process = nullptr;
    std::filesystem::path log;
    double startedAt = 0;
    double endedAt = 0;
    std::optional<int> exitCode;
    std::string lastLine;
};

} // namespace vlm::launcher
