// The row under the build log that helps a user who hit a problem: copy a
// ready-made report, open the folder holding launcher.log, open the issue tracker.

#include "launcher/window/log_tools.h"

#include "launcher/foundation/paths.h"
#include "launcher/window/file_url.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
#include "launcher/window/problem_report.h"
#include "ui/widgets.h"

#include <SDL3/SDL_cpuinfo.h>
#include <SDL3/SDL_platform.h>
#include <imgui.h>

#ifndef VLM_ISSUES_URL
#error "VLM_ISSUES_URL names the issue tracker's new-issue page; the build defines it"
#endif

namespace vlm::launcher {

// Both link buttons share app.link: a later failure replaces the text shown by the line below the
// row, and a later success clears it.
void drawLogTools(LauncherApp& app) {
    const float spacing = 0.6f * ImGui::GetFontSize();
    if (copyButton("Copy log", app.now, app.buildLog.copiedAt)) {
        app.effects().setClipboard(app.bugReport());
        // Kept in the app because the button is drawn anew each frame and reads the time of the
        // last copy from here.
        app.buildLog.copiedAt = app.now;
    }
    ImGui::SameLine(0.0f, spacing);
    if (ui::iconButton("Open log folder", ui::Icon::Folder, false)) {
        // The plain path goes along with its URL, so a failed open shows the user a path and not a
        // file URL.
        const std::string folder = pathUtf8(utf8Path(app.config.workspace));
        openLink(app.effects(), app.link, fileUrl(folder), folder);
    }
    ImGui::SameLine(0.0f, spacing);
    if (ui::iconButton("Report a problem", ui::Icon::ExternalLink, false)) {
        openLink(app.effects(), app.link, VLM_ISSUES_URL, VLM_ISSUES_URL);
    }
    drawLinkFallback(app.effects(), app.link, app.now);
    gap(0.2f);
}

// Reads the live pipeline and not runView(), so a preview's canned run stays out of the report.
std::string LauncherApp::bugReport() const {
    ReportFacts facts;
    if (payload) {
        facts.release = payload->version;
    }
    facts.platform = SDL_GetPlatform();
    facts.architecture = architectureWord();
    facts.cores = SDL_GetNumLogicalCPUCores();
    facts.memoryMiB = SDL_GetSystemRAM();
    facts.jobs = jobsToRun(config.jobs);
    facts.tools = tools.check.report();
    // One snapshot serves the error, the stages and the log, so they agree even while the worker
    // goes on. It is this function's own copy, which is why its strings can be moved out.
    RunView run = pipeline.snapshot(kReportLogLines);
    facts.error = std::move(run.error);
    facts.errorCause = std::move(run.errorCause);
    // Without a recorded failure, the command and its line keep their defaults.
    if (run.failure) {
        facts.failedCommand = run.failure->command;
        facts.failedLine = run.failure->evidence;
    }
    facts.stages = run.stages;
    facts.log = std::move(run.log);
    return problemReport(facts);
}

} // namespace vlm::launcher
