#pragma once
// The command line: the options of both roads, read once at start-up.

#include <cstdint>
#include <optional>
#include <string>

namespace vlm::launcher {

struct CommandLine {
    std::string repo;
    std::string disc;
    std::string workspace;
    std::int32_t jobs = 0;
    bool build = false;
    std::string snapshot;
    std::string preview;
    bool smoke = false;
};

// Reads argv[1..]. On an unknown option returns nothing and sets `exitCode`
// (0 for --help, 2 otherwise); the caller prints the usage text.
std::optional<CommandLine> parseCommandLine(int argc, const char* const* argv, int& exitCode);

extern const char* const kUsage;

} // namespace vlm::launcher
