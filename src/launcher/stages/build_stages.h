#pragma once
// The build stages: build the recompiler, translate the game, prepare and
// compile its build; and the marker files that let later runs skip work and
// tell whether a finished build is current.

#include "launcher/stages/build_inputs.h"

#include <filesystem>
#include <string>

namespace vlm::launcher {

// What a finished game build was made from.
struct BuiltFrom {
    std::filesystem::path workspace;
    std::string release; // the payload's version; empty in checkout mode
    std::filesystem::path disc;
};

std::filesystem::path recompilerPath(const std::filesystem::path& repo);
std::filesystem::path gamePath(const std::filesystem::path& repo);
std::filesystem::path builtMarker(const std::filesystem::path& repo);

std::string builtText(const BuiltFrom& from);
void markBuilt(const std::filesystem::path& repo, const BuiltFrom& from);
bool launcherBuilt(const std::filesystem::path& repo, const BuiltFrom& from);

// Removes the CMake cache and CMakeFiles of a build folder whose cache records
// another folder as its own (the tree was moved or copied).
void forgetMovedCache(const std::filesystem::path& buildFolder);

bool buildRecompilerStage(StageContext& context, const BuildInputs& inputs);
bool translateStage(StageContext& context, const BuildInputs& inputs);
bool configureStage(StageContext& context, const BuildInputs& inputs);
bool compileStage(StageContext& context, const BuildInputs& inputs);

} // namespace vlm::launcher
