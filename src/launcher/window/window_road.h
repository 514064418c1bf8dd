#pragma once
// The window road: the interactive window and the headless page renders.

#include "launcher/foundation/command_line.h"
#include "launcher/payload/payload.h"

#include <optional>

namespace vlm::launcher {

// A payload that is present means release mode. The headless render modes
// exit 77 where they cannot render.
int runWindow(const CommandLine& line, const std::optional<Payload>& payload,
              const std::string& payloadProblem);

} // namespace vlm::launcher
