#pragma once
// The row under the Build page's log.

namespace vlm::launcher {

class LauncherApp;

// The row under the log: copy a report, open the log folder, report a problem.
void drawLogTools(LauncherApp& app);

} // namespace vlm::launcher
