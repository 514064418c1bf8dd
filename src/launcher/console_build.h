#pragma once
// The console road: --build runs the pipeline in a terminal and reports its
// progress as "[launcher] " lines until it ends.

#include "launcher/payload.h"
#include "launcher/startup.h"

#include <optional>

namespace vlm::launcher {

// A payload that is present means release mode.
int runConsoleBuild(const CommandLine& line, const std::optional<Payload>& payload);

// The window road; the headless render modes exit 77 where they cannot render.
int runWindow(const CommandLine& line, const std::optional<Payload>& payload);

} // namespace vlm::launcher
