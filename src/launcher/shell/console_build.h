#pragma once
// The console road: --build runs the pipeline in a terminal and reports its
// progress as "[launcher] " lines until it ends.

#include "launcher/foundation/command_line.h"
#include "launcher/payload/payload.h"

#include <optional>

namespace vlm::launcher {

// A payload that is present means release mode.
int runConsoleBuild(const CommandLine& line, const std::optional<Payload>& payload);

} // namespace vlm::launcher
