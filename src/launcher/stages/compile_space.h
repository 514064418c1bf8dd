#pragma once
// Whether the game's compile fits on the disk, asked before it starts rather
// than found out when the disk fills an hour in. A finished compile leaves how
// much its build folder took; before the first one the generated sources give
// an estimate.

#include "launcher/pipeline/compile_plan.h"

#include <cstdint>
#include <filesystem>

namespace vlm::launcher {

// What the compile still writes into `buildFolder`: what the last finished
// compile left there less what is there now, or, before any finished, the
// objects of the sources not compiled yet (about half their size) and the
// library and game linked from all of them (about half of all the sources).
std::uint64_t compileSpaceNeeded(const std::filesystem::path& generatedFolder,
                                 const std::filesystem::path& buildFolder, const CompilePlan& plan);

// Remembers what the build folder of a finished compile holds.
void rememberCompileSpace(const std::filesystem::path& buildFolder);

} // namespace vlm::launcher
