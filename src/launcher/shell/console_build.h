#pragma once
// The console road: --build runs the pipeline in a terminal and reports its
// progress as "[launcher] " lines until it ends.

#include "launcher/foundation/command_line.h"
#include "launcher/payload/payload.h"

#include <optional>

namespace vlm::launcher {

// A payload that is present means release mode; `payloadProblem` is what
// findPayload said about a release's manifest it could not use.
int runConsoleBuild(const CommandLine& line, const std::optional<Payload>& payload,
                    const std::string& payloadProblem);

} // namespace vlm::launcher
