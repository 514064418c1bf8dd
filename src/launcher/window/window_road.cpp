#include "launcher/window/window_road.h"

#include <cstdio>
#include <imgui.h>

namespace vlm::launcher {

int runWindow(const CommandLine& line, const std::optional<Payload>&) {
    IMGUI_CHECKVERSION();
    if (line.smoke || !line.preview.empty() || !line.snapshot.empty()) {
        std::fputs("vlm-launcher: this build cannot render its pages yet\n", stderr);
        return 77;
    }
    std::fputs("vlm-launcher: this build has no window yet; run it with --build\n", stderr);
    return 1;
}

} // namespace vlm::launcher
