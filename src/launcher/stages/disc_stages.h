#pragma once
// The two disc stages: verify the whole image against the known-good digest, and
// copy the disc's files into the workspace and verify the copies.

#include "launcher/stages/build_inputs.h"

#include <filesystem>

namespace vlm::launcher {

// workspace / "Extracted_Usa".
std::filesystem::path extractedDisc(const std::filesystem::path& workspace);

bool checkDiscStage(StageContext& context, BuildInputs& inputs);
bool copyDiscStage(StageContext& context, const BuildInputs& inputs);

} // namespace vlm::launcher
