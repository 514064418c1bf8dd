#include "launcher/console_build.h"

#include <cstdio>

namespace vlm::launcher {

int runConsoleBuild(const CommandLine&) {
    std::fputs("vlm-launcher: --build is not available yet\n", stderr);
    return 1;
}

int runWindow(const CommandLine&) {
    std::fputs("vlm-launcher: the window is not available yet\n", stderr);
    return 1;
}

} // namespace vlm::launcher
