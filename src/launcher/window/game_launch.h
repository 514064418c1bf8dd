#pragma once
// Starting the built game: a separate background process with the extracted
// disc's boot file and the disc image as arguments, its output in the
// workspace's vlm.log. The launcher neither waits for the game nor watches it.

#include "launcher/stages/build_stages.h"

#include <filesystem>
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
bool startGame(const std::filesystem::path& repo, const BuiltFrom& from, const std::string& disc,
               std::string& error);

} // namespace vlm::launcher
