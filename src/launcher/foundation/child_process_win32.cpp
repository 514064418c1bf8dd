#include "launcher/foundation/child_process.h"
#include "launcher/foundation/child_process_platform.h"
#include "launcher/foundation/paths.h"

#include <SDL3/SDL_stdinc.h>

namespace vlm::launcher {

namespace platform_child {

// What Windows itself starts: programs and .com files. A batch file would run
// through cmd.exe, which reads its arguments anew, so none is looked for.
constexpr const char* kProgramExtensions[] = {".exe", ".com"};

char listSeparator() {
    return ';';
}

bool sameVariableName(std::string_view a, std::string_view b) {
    // Windows treats "Path" and "PATH" as one variable.
    return a.size() == b.size() && SDL_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::vector<std::string> programNames(std::string_view program) {
    std::vector<std::string> names;
    if (utf8Path(program).has_extension()) {
        names.emplace_back(program);
    }
    for (const char* extension : kProgramExtensions) {
        names.push_back(std::string(program) + extension);
    }
    return names;
}

std::vector<const char*> homeVariables() {
    // HOME there is mostly a Unix tool's own idea; the profile is the user's folder.
    return {"USERPROFILE", "HOME"};
}

} // namespace platform_child

std::vector<std::string> extraToolDirs() {
    // CMake's installer and Scoop put their programs here, outside a fresh PATH.
    std::vector<std::string> dirs = {"C:\\Program Files\\CMake\\bin"};
    const std::string home = homeFolder();
    if (!home.empty()) {
        dirs.push_back(pathUtf8(utf8Path(home) / "scoop" / "shims"));
    }
    return dirs;
}

} // namespace vlm::launcher
