#pragma once
// The launcher's own run: its options, what it prepares before the first stage
// (the old built marker goes, the disc hashes are read, the recompiler and the
// extra CMake arguments are chosen) and the stage bodies that share it.

#include "launcher/foundation/launcher_config.h"
#include "launcher/payload/payload.h"
#include "launcher/stages/build_inputs.h"

#include <filesystem>
#include <optional>

namespace vlm::launcher {

// The options of a run of the user's `choices`, for the console and the window
// alike: a workspace left empty is the mode's default, the source tree is the
// one `payload` unpacks into or else `checkout`, and the job count is jobsToRun's.
PipelineOptions runOptions(const LauncherConfig& choices, const std::optional<Payload>& payload,
                           const std::filesystem::path& checkout);

// Fills `inputs` for the run of `context`; false, with the error recorded on the
// pipeline, when the disc hashes cannot be read.
bool prepareBuild(StageContext& context, BuildInputs& inputs);

// A run whose bodies share the BuildInputs that prepareBuild makes.
RunSteps buildSteps(BuildBodies bodies);

// The bodies the launcher runs, and the run made of them.
BuildBodies productBodies();
RunSteps productSteps();

} // namespace vlm::launcher
