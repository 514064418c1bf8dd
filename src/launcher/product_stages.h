#pragma once
// The launcher's own run: what it prepares before the first stage (the old
// built marker goes, the disc hashes are read, the recompiler and the extra
// CMake arguments are chosen) and the seven stage bodies that share it.

#include "launcher/iso_file.h"
#include "launcher/json.h"
#include "launcher/pipeline.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

// What the product's stage bodies share in one run.
struct BuildInputs {
    JsonValue hashes;
    std::filesystem::path extractedDisc;
    std::string jobs; // at least 1, as decimal text
    std::filesystem::path recompiler;
    std::vector<std::string> cmakeArgs;
    // The image as the disc check found it good; the copy extracts only from that very file.
    std::optional<FileIdentity> checkedDisc;
};

// A body may leave what it found for the bodies after it (the disc check does).
using BuildBody = std::function<bool(StageContext&, BuildInputs&)>;
using BuildBodies = PerStage<BuildBody>;

// Fills `inputs` for the run of `context`; false, with the error recorded on the
// pipeline, when the disc hashes cannot be read.
bool prepareBuild(StageContext& context, BuildInputs& inputs);

// A run whose bodies share the BuildInputs that prepareBuild makes.
RunSteps buildSteps(BuildBodies bodies);

// The bodies the launcher runs, and the run made of them.
BuildBodies productBodies();
RunSteps productSteps();

} // namespace vlm::launcher
