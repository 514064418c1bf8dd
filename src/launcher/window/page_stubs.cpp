// Pages that have not been written yet draw their title and nothing that
// pretends to work. Each goes as its page lands.

#include "launcher/window/launcher_app.h"
#include "launcher/window/page_title.h"

namespace vlm::launcher {

void LauncherApp::drawToolsPage() {
    title("Tools", nullptr);
}

void LauncherApp::drawOptionsPage() {
    title("Options", nullptr);
}

void LauncherApp::drawBuildPage() {
    title("Build", nullptr);
}

void LauncherApp::drawPlayPage() {
    title("Play", nullptr);
}

} // namespace vlm::launcher
