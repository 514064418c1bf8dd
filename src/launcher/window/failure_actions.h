#pragma once
// The way out of a recognised build failure: the footer's button beside
// "Build again" that builds again with fewer jobs, opens the full folder,
// checks the tools again or copies the problem report.

#include "launcher/pipeline/build_failure.h"
#include "ui/icons.h"

#include <string>
#include <vector>

namespace vlm::launcher {

class LauncherApp;

// The button's label and icon; "Copied" for a while after a copy (`copiedAt`).
std::string failureActionLabel(const FailureCause& cause, double now, double copiedAt);
ui::Icon failureActionIcon(const FailureCause& cause, double now, double copiedAt);

// What a press does; nothing while a preview is shown.
void takeFailureAction(LauncherApp& app, const FailureCause& cause);

// Put before the tool's line that showed the cause, in the finished log.
inline constexpr const char* kFailingLineMark = "\u00bb ";

// Marks the last log line that is `evidence`; false when there is none.
bool markFailingLine(std::vector<std::string>& lines, const std::string& evidence);

} // namespace vlm::launcher
