#include "launcher/foundation/command_line.h"

#include "launcher/foundation/launcher_config.h"

#include <cstring>

namespace vlm::launcher {

const char* const kUsage = "usage: vlm-launcher [--repo DIR] [--disc ISO] [--workspace DIR] [--jobs N]\n"
                           "                    [--build | --snapshot DIR | --preview DIR | --smoke]\n";

namespace {

// An argument is matched by its length first, then by its text.
bool is(const char* argument, std::size_t length, const char* option) {
    return length == std::strlen(option) && std::memcmp(argument, option, length) == 0;
}

} // namespace

std::optional<CommandLine> parseCommandLine(int argc, const char* const* argv, int& exitCode) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const std::size_t length = std::strlen(argument);
        const bool hasValue = i + 1 < argc;
        std::string* text = nullptr;
        if (is(argument, length, "--repo")) {
            text = &line.repo;
        } else if (is(argument, length, "--disc")) {
            text = &line.disc;
        } else if (is(argument, length, "--workspace")) {
            text = &line.workspace;
        } else if (is(argument, length, "--snapshot")) {
            text = &line.snapshot;
        } else if (is(argument, length, "--preview")) {
            text = &line.preview;
        } else if (is(argument, length, "--jobs") && hasValue) {
            line.jobs = leadingInteger(argv[++i]);
            continue;
        } else if (is(argument, length, "--build")) {
            line.build = true;
            continue;
        } else if (is(argument, length, "--smoke")) {
            line.smoke = true;
            continue;
        }
        if (text == nullptr || !hasValue) {
            exitCode = is(argument, length, "--help") ? 0 : 2;
            return std::nullopt;
        }
        *text = argv[++i];
    }
    return line;
}

} // namespace vlm::launcher
