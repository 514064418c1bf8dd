#pragma once
// The console road: --build runs the pipeline in a terminal and reports its
// progress as "[launcher] " lines until it ends.

#include "launcher/startup.h"

namespace vlm::launcher {

int runConsoleBuild(const CommandLine& line);

// The window road; the headless render modes exit 77 where they cannot render.
int runWindow(const CommandLine& line);

} // namespace vlm::launcher
