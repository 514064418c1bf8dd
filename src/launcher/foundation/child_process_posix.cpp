#include "launcher/foundation/child_process.h"
#include "launcher/foundation/child_process_platform.h"
#include "launcher/foundation/homebrew.h"
#include "launcher/foundation/paths.h"

namespace vlm::launcher {

namespace platform_child {

char listSeparator() {
    return ':';
}

bool sameVariableName(std::string_view a, std::string_view b) {
    return a == b;
}

std::vector<std::string> programNames(std::string_view program) {
    return {std::string(program)};
}

std::vector<const char*> homeVariables() {
    return {"HOME", "USERPROFILE"};
}

} // namespace platform_child

std::vector<std::string> extraToolDirs() {
    const auto homebrew = homebrewProgramFolders();
    std::vector<std::string> dirs(homebrew.begin(), homebrew.end());
    // An empty HOME would make a folder relative to wherever we run.
    const std::string home = homeFolder();
    if (!home.empty()) {
        dirs.push_back(pathUtf8(utf8Path(home) / ".local" / "bin"));
    }
    return dirs;
}

} // namespace vlm::launcher
