#pragma once
// The entry point: command line, release or checkout mode, and the choice
// between the console road (--build) and the window road.

#include "launcher/foundation/command_line.h"

namespace vlm::launcher {

int launcherMain(int argc, char** argv);

} // namespace vlm::launcher
