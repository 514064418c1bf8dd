#pragma once
// A compiler cache (ccache, else sccache) on the children's search path: the
// game's configure hands it to CMake as the compiler launcher, so a rebuild
// after an update compiles again only what changed in fact.

#include "launcher/foundation/child_process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

std::optional<std::filesystem::path> findCompilerCache(const ChildEnvironment& environment);

// CMake's arguments that compile C and C++ through `cache`.
std::vector<std::string> compilerLauncherArgs(const std::filesystem::path& cache);

} // namespace vlm::launcher
