#pragma once
// Release mode's third stage: unpacks the payload into the workspace's source
// folder; in both modes it then resets source files dated in the future.

#include "launcher/stages/build_inputs.h"

namespace vlm::launcher {

bool unpackStage(StageContext& context, const BuildInputs& inputs);

} // namespace vlm::launcher
