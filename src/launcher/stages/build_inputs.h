#pragma once
// What the product's stage bodies share in one run, and the shape of a body.

#include "launcher/disc/iso_file.h"
#include "launcher/foundation/json.h"
#include "launcher/pipeline/pipeline.h"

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
    int jobs = 1; // at least 1
    std::filesystem::path recompiler;
    std::vector<std::string> cmakeArgs;
    std::optional<std::filesystem::path> compilerCache; // handed to the game's configure
    // The image as the disc check found it good; the copy extracts only from that very file.
    std::optional<FileIdentity> checkedDisc;
};

// A body may leave what it found for the bodies after it (the disc check does).
using BuildBody = std::function<bool(StageContext&, BuildInputs&)>;
using BuildBodies = PerStage<BuildBody>;

} // namespace vlm::launcher
