// What the window's state asks of the frame loop's pacing.

#include "launcher/window/launcher_app.h"
#include "launcher/window/page_parts.h"

namespace vlm::launcher {

bool discWorking(const LauncherApp& app) {
    return app.discIdentifier.running();
}

bool toolsWorking(const LauncherApp& app) {
    return app.tools.check.running() || app.tools.installer.state()->running;
}

bool buildWorking(const LauncherApp& app) {
    return app.building();
}

bool playWorking(const LauncherApp& app) {
    return app.game.settling(app.now);
}

bool neverWorking(const LauncherApp& /*app*/) {
    return false;
}

Motion LauncherApp::motion() const {
    if (dragging) {
        return Motion::Moving; // the drop zone follows the hovering file
    }
    const bool copied = now - tools.commandCopiedAt < kCopiedSeconds ||
                        now - buildLog.copiedAt < kCopiedSeconds || now - link.copiedAt < kCopiedSeconds;
    const bool spinning = pageEntry(page).working(*this);
    // The bookkeeping looks at an outside installer's work every few seconds.
    return spinning || copied || tools.awaitingInstaller ? Motion::Working : Motion::Still;
}

bool LauncherApp::shows(WakeSource source) const {
    // Other pages do not show a build's progress, only its end.
    return source != WakeSource::Build || page == Page::Build || !building();
}

} // namespace vlm::launcher
