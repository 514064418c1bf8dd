// The Tools page: the latest tool report as a table, whether the build can
// start, the install the launcher can run with its progress, a command to paste
// into a terminal, and "Check again".

#include "launcher/toolchain/install_offers.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <algorithm>
#include <imgui.h>

namespace vlm::launcher {
namespace {

using ui::Icon;
using ui::packed;

// Only Apple's Command Line Tools installer is waited for; where another one
// ever is, the line names no vendor.
#ifdef __APPLE__
constexpr const char* kWaitingForInstaller = "Waiting for Apple's installer to finish...";
#else
constexpr const char* kWaitingForInstaller = "Waiting for the installer to finish...";
#endif

// The command in a dark box, wrapped to the room left beside the copy button.
void commandBox(const std::string& command) {
    const float fs = ImGui::GetFontSize();
    const float p = 0.6f * fs;
    const float width = ImGui::GetContentRegionAvail().x - 5.5f * fs - 0.6f * fs;
    const float wrap = std::max(width - 2 * p, fs);
    const ImVec2 text = ImGui::CalcTextSize(command.c_str(), nullptr, false, wrap);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(width, text.y + 2 * p);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float rounding = 0.35f * fs;
    list->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), packed(ui::kShadow, 150), rounding);
    list->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), packed(ui::kWhite, 46), rounding,
                  ImDrawFlags_None, 1.0f);
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + p, at.y + p), packed(ui::kInk),
                  command.c_str(), nullptr, wrap);
    ImGui::Dummy(size);
}

void toolTable(const ToolReport& report) {
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
    if (!ImGui::BeginTable("##tools", 3, kFlags)) {
        return;
    }
    const float fs = ImGui::GetFontSize();
    ImGui::TableSetupColumn("##state", ImGuiTableColumnFlags_WidthFixed, 2 * fs);
    ImGui::TableSetupColumn("##what", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##version", ImGuiTableColumnFlags_WidthFixed, 9 * fs);
    const float h = 1.9f * fs;
    const ImVec2 cellPadding = ImGui::GetStyle().CellPadding;
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (const ToolCheck& check : report.checks) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, h);
        // The name's cell first: whether the purpose fits beside the name decides the row's layout.
        ImGui::TableSetColumnIndex(1);
        const float rowTop = ImGui::GetCursorScreenPos().y - cellPadding.y;
        const float beside = ImGui::CalcTextSize(check.name.c_str()).x + 0.7f * fs +
                             ImGui::CalcTextSize(check.purpose.c_str()).x;
        const bool oneLine = check.problem.empty() && beside <= ImGui::GetContentRegionAvail().x;
        const float v =
            oneLine ? std::max(0.0f, (h - ImGui::GetTextLineHeight()) * 0.5f - cellPadding.y) : 0.0f;
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + v);
        ImGui::TextUnformatted(check.name.c_str());
        if (oneLine) {
            ImGui::SameLine(0.0f, 0.7f * fs);
        }
        // A narrow window puts the purpose on lines of its own under the name.
        wrappedText(check.problem.empty() ? check.purpose.c_str() : check.problem.c_str(),
                    packed(ui::kMuted));

        ImGui::TableSetColumnIndex(0);
        const ImVec2 mark(ImGui::GetCursorScreenPos().x + 0.9f * fs,
                          oneLine ? rowTop + h / 2 : rowTop + 1.05f * fs);
        if (check.found && check.problem.empty()) {
            badge(list, mark, 0.6f * fs, packed(kStatusGreen, 56), Icon::Check, 0.96f * fs,
                  packed(kStatusGreen));
        } else if (check.optional) {
            ui::drawIcon(list, Icon::Warning, mark, 1.1f * fs, packed(kWarningAmber));
        } else {
            badge(list, mark, 0.6f * fs, packed(kErrorRed, 56), Icon::Close, 0.84f * fs, packed(kErrorRed));
        }

        ImGui::TableSetColumnIndex(2);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + v);
        if (check.included) {
            ImGui::TextUnformatted(check.version.c_str());
            ImGui::SameLine(0.0f, 0.4f * fs);
            ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(packed(ui::kMuted)), "included");
        } else if (check.found) {
            const ImU32 colour = check.problem.empty() ? packed(ui::kInk) : packed(kWarningAmber);
            ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(colour), "%s", check.version.c_str());
        } else {
            const ImU32 colour = check.optional ? packed(kWarningAmber) : packed(kErrorRed);
            ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(colour), "Not found");
        }
    }
    ImGui::EndTable();
}

} // namespace

void drawToolsPage(LauncherApp& app) {
    // A release that leaves its build tools to the system asks for them as a checkout does.
    title("Tools",
          toolSource(app.payload ? &*app.payload : nullptr) == ToolSource::Release
              ? "Velmora brings the tools it builds with. Only the C++ compiler comes from your system, "
                "and the launcher can install it."
              : "Building the game takes a few free developer tools. The launcher looks for them and "
                "can install what is missing.");
    const float fs = ImGui::GetFontSize();
    const std::optional<ToolReport> report = app.tools.check.report();
    const bool checking = app.tools.check.running();
    if (!report || checking) {
        spinner(app.now, "Looking for the tools...");
        if (!report) {
            return;
        }
        gap(0.4f);
    }

    if (report->ready()) {
        iconLine(Icon::Check, 1.1f, -1.0f, packed(kStatusGreen), "Everything the build needs is here.",
                 false);
        gap(0.3f);
        toolTable(*report);
    } else {
        // What is missing comes first, above the ways to install it.
        ToolReport missingFirst = *report;
        std::stable_partition(missingFirst.checks.begin(), missingFirst.checks.end(),
                              [](const ToolCheck& check) { return !check.found || !check.problem.empty(); });
        toolTable(missingFirst);
        gap(0.5f);
        InstallState& install = *app.tools.installer.state();
        const bool installing = install.running;
        if (!report->hint.empty()) {
            wrappedText(report->hint.c_str(), packed(ui::kInk));
        }
        if (report->install) {
            wrappedText(report->install->note.c_str(), packed(ui::kMuted));
            gap(0.2f);
            const bool offered = !installing && !app.tools.awaitingInstaller && !app.showsPreview();
            ImGui::BeginDisabled(!offered);
            if (ui::iconButton(report->install->label.c_str(), Icon::Wrench, true)) {
                app.runInstall(*report->install);
            }
            ImGui::EndDisabled();
            if (offered) {
                takeFocusIfAsked(app.focusPrimary); // what is missing is what a player wants next
            }
        }
        const auto [lastLine, message] = install.snapshot();
        if (installing || app.tools.awaitingInstaller) {
            spinner(app.now, !installing         ? kWaitingForInstaller
                             : !lastLine.empty() ? lastLine.c_str()
                                                 : "Installing...");
        }
        if (!message.empty()) {
            wrappedText(message.c_str(), packed(kErrorRed));
        }
        if (!report->command.empty()) {
            gap(0.2f);
            if (report->install) {
                wrappedText("Or yourself, in a terminal:", packed(ui::kMuted));
            }
            commandBox(report->command);
            ImGui::SameLine(0.0f, 0.6f * fs);
            if (copyButton("Copy", app.now, app.tools.commandCopiedAt)) {
                app.effects().setClipboard(report->command);
                app.tools.commandCopiedAt = app.now;
            }
        }
        ImGui::BeginDisabled(checking || installing || app.showsPreview());
        if (ui::iconButton("Check again", Icon::Refresh, false)) {
            app.checkToolsAsync();
        }
        ImGui::EndDisabled();
    }
}

} // namespace vlm::launcher
