#include "launcher/foundation/compiler_cache.h"

#include "launcher/foundation/paths.h"

#include <algorithm>
#include <array>

namespace vlm::launcher {

std::optional<std::filesystem::path> findCompilerCache(const ChildEnvironment& environment) {
    const std::string searchPath = joinedPath(environment.paths);
    for (const char* name : std::array{"ccache", "sccache"}) {
        if (auto found = findOnSearchPath(name, searchPath)) {
            return found;
        }
    }
    return std::nullopt;
}

std::vector<std::string> compilerLauncherArgs(const std::filesystem::path& cache) {
    std::string program = pathUtf8(cache);
    std::replace(program.begin(), program.end(), '\\', '/'); // CMake reads its own separator
    return {"-DCMAKE_C_COMPILER_LAUNCHER=" + program, "-DCMAKE_CXX_COMPILER_LAUNCHER=" + program};
}

} // namespace vlm::launcher
