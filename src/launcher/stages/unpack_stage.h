#pragma once
// Release mode's Unpack stage: unpacks the payload into the workspace's source
// folder; in both modes it then resets source files dated in the future.

#include "launcher/stages/build_inputs.h"

#include <cstddef>

namespace vlm::launcher {

// On Windows the stage first checks the payload's paths against the system's
// limit, so a workspace too deep fails with what to do instead of a copy error.
bool unpackStage(StageContext& context, const BuildInputs& inputs);

#if defined(_WIN32)
// 260 characters, unless the system allows long paths and this program uses them.
std::size_t windowsPathLimit();
#endif

} // namespace vlm::launcher
