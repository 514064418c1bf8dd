#include "launcher/window/failure_actions.h"

#include "launcher/window/file_url.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/open_link.h"
#include "launcher/window/page_parts.h"

namespace vlm::launcher {

namespace {

bool justCopied(const FailureCause& cause, double now, double copiedAt) {
    return cause.action == FailureAction::CopyReport && now - copiedAt < kCopiedSeconds;
}

} // namespace

std::string failureActionLabel(const FailureCause& cause, double now, double copiedAt) {
    if (justCopied(cause, now, copiedAt)) {
        return "Copied";
    }
    switch (cause.action) {
    case FailureAction::BuildWithFewerJobs:
        return "Build again with " + std::to_string(cause.retryJobs) +
               (cause.retryJobs == 1 ? " job" : " jobs");
    case FailureAction::OpenFolder:
        return "Open the folder";
    case FailureAction::CheckTools:
        return "Check the tools again";
    case FailureAction::CopyReport:
        return "Copy problem report";
    case FailureAction::None:
        break;
    }
    return {};
}

ui::Icon failureActionIcon(const FailureCause& cause, double now, double copiedAt) {
    if (justCopied(cause, now, copiedAt)) {
        return ui::Icon::Check;
    }
    switch (cause.action) {
    case FailureAction::OpenFolder:
        return ui::Icon::Folder;
    case FailureAction::CheckTools:
        return ui::Icon::Refresh;
    case FailureAction::CopyReport:
        return ui::Icon::Copy;
    case FailureAction::None:
    case FailureAction::BuildWithFewerJobs:
        break;
    }
    return ui::Icon::Gear;
}

bool markFailingLine(std::vector<std::string>& lines, const std::string& evidence) {
    if (evidence.empty()) {
        return false;
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (*line == evidence) {
            line->insert(0, kFailingLineMark);
            return true;
        }
    }
    return false;
}

void takeFailureAction(LauncherApp& app, const FailureCause& cause) {
    if (app.showsPreview()) {
        return; // a canned failure has no way out to take
    }
    switch (cause.action) {
    case FailureAction::BuildWithFewerJobs:
        // Saved first, so the next start of the launcher keeps the count that worked.
        app.setJobs(cause.retryJobs, true);
        app.startBuild();
        break;
    case FailureAction::OpenFolder:
        openLink(app.effects(), app.link, fileUrl(cause.folder), cause.folder);
        break;
    case FailureAction::CheckTools:
        app.goTo(Page::Tools);
        app.checkToolsAsync();
        break;
    case FailureAction::CopyReport:
        app.effects().setClipboard(app.bugReport());
        app.buildLog.copiedAt = app.now;
        break;
    case FailureAction::None:
        break;
    }
}

} // namespace vlm::launcher
