#pragma once
// The launcher's own run: what it prepares before the first stage (the old
// built marker goes, the disc hashes are read, the recompiler and the extra
// CMake arguments are chosen) and the seven stage bodies that share it.

#include "launcher/stages/build_inputs.h"

namespace vlm::launcher {

// Fills `inputs` for the run of `context`; false, with the error recorded on the
// pipeline, when the disc hashes cannot be read.
bool prepareBuild(StageContext& context, BuildInputs& inputs);

// A run whose bodies share the BuildInputs that prepareBuild makes.
RunSteps buildSteps(BuildBodies bodies);

// The bodies the launcher runs, and the run made of them.
BuildBodies productBodies();
RunSteps productSteps();

} // namespace vlm::launcher
