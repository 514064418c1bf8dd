// The frame around the pages: the night-sky background, the panel, the header,
// the sidebar and the footer with the navigation buttons.

#include "launcher/window/failure_actions.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <imgui.h>

namespace vlm::launcher {

namespace {

using ui::Icon;
using ui::packed;

constexpr int kStars = 70;
constexpr ImGuiWindowFlags kPlainChild = ImGuiWindowFlags_NoBackground;
// Tab and the arrows go through the sidebar, the page and the footer as one list.
constexpr ImGuiChildFlags kFlatChild = ImGuiChildFlags_NavFlattened;

Page nextPage(Page page) {
    return static_cast<Page>(static_cast<int>(page) + 1);
}

void drawBackground(double now);
void drawSidebar(LauncherApp& app);
void drawFooter(LauncherApp& app);

bool anyStage(const StageStates& stages, StageState::Status status) {
    return std::any_of(stages.begin(), stages.end(),
                       [status](const StageState& s) { return s.status == status; });
}

bool allStages(const StageStates& stages, StageState::Status status) {
    return std::all_of(stages.begin(), stages.end(),
                       [status](const StageState& s) { return s.status == status; });
}

} // namespace

void LauncherApp::draw() {
    updateFrame();
    if (page != drawnPage) {
        // A page that opens hands the keyboard to its primary action.
        drawnPage = page;
        focusPrimary = true;
        link = LinkFallback{};
    }
    drawBackground(now);

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float fs = ImGui::GetFontSize();
    const float m = 1.4f * fs;
    const float rounding = 0.8f * fs;
    ImDrawList* background = ImGui::GetBackgroundDrawList();
    const ImVec2 panelMin(m, m);
    const ImVec2 panelMax(display.x - m, display.y - m);
    ui::drawShadow(background, panelMin, panelMax, rounding, 1.0f);
    background->AddRectFilled(panelMin, panelMax, packed(ui::kNight, 232), rounding);
    ui::drawFrame(background, panelMin, panelMax, rounding, 1.0f);

    ImGui::SetNextWindowPos(ImVec2(m + 1.2f * fs, m + 1.0f * fs));
    ImGui::SetNextWindowSize(ImVec2(display.x - 2 * m - 2.4f * fs, display.y - 2 * m - 2.0f * fs));
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##launcher", nullptr, kFlags);

    ui::icon(Icon::Crown, 2.2f * fs, packed(ui::kGold));
    ImGui::SameLine(0.0f, 0.7f * fs);
    ImGui::BeginGroup();
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 1.5f);
    ImGui::TextUnformatted("Velmora");
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, packed(ui::kMuted));
    ImGui::TextUnformatted("Play Ashen Crown natively, from your own disc");
    ImGui::PopStyleColor();
    ImGui::EndGroup();
    gap(0.2f);
    ImGui::Separator();
    gap(0.4f);

    const float height = ImGui::GetContentRegionAvail().y;
    const float sidebarWidth = 13.5f * fs;
    ImGui::BeginChild("##sidebar", ImVec2(sidebarWidth, height), kFlatChild, kPlainChild);
    drawSidebar(*this);
    ImGui::EndChild();

    ImGui::SameLine(0.0f, 1.2f * fs);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(cursor.x - 0.6f * fs, cursor.y),
                                        ImVec2(cursor.x - 0.6f * fs, cursor.y + height),
                                        packed(ui::kWhite, 46), 1.0f);

    ImGui::BeginChild("##page", ImVec2(ImGui::GetContentRegionAvail().x, height), kFlatChild, kPlainChild);
    const float footerHeight = 3.2f * fs;
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // A body of its own for each page, so one page's scroll position and
    // keyboard focus never carry over to items of another.
    ImGui::PushID(static_cast<int>(page));
    ImGui::BeginChild("##page-body", ImVec2(room.x, room.y - footerHeight), kFlatChild, kPlainChild);
    pageEntry(page).draw(*this);
    ImGui::EndChild();
    ImGui::PopID();
    drawFooter(*this);
    ImGui::EndChild();
    askFocusIfItWent(focusPrimary);

    ImGui::End();
}

namespace {

void drawBackground(double now) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const float w = size.x;
    const float h = size.y;
    list->AddRectFilledMultiColor(ImVec2(0, 0), size, IM_COL32(10, 14, 44, 255), IM_COL32(18, 26, 74, 255),
                                  IM_COL32(32, 22, 58, 255), IM_COL32(8, 10, 30, 255));
    const auto t = static_cast<float>(ui::decorationClock(now));
    for (int i = 0; i < kStars; ++i) {
        const auto fi = static_cast<float>(i);
        const float x = std::fmod(fi * 197.31f, w);
        const float y = std::fmod(fi * fi * 61.7f + fi * 13.0f, h * 0.75f);
        const float s = std::sin((static_cast<float>(i % 7) * 0.13f + 0.6f) * t + fi) * 0.55f + 0.45f;
        const auto alpha = static_cast<int>(s * 90.0f * s + 40.0f);
        const float radius = static_cast<float>(i % 3) * 0.5f + 0.6f;
        list->AddCircleFilled(ImVec2(x, y), radius, packed(ui::kWhite, alpha));
    }
    const ImU32 clear = packed(ui::kGold, 0);
    const ImU32 glow = packed(ui::kGold, 26);
    list->AddRectFilledMultiColor(ImVec2(0, 0.72f * h), size, clear, clear, glow, glow);
}

void drawSidebar(LauncherApp& app) {
    const float fs = ImGui::GetFontSize();
    for (const PageEntry& entry : kPages) {
        const bool reachable = entry.reachable(app);
        ImGui::BeginDisabled(!reachable);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        if (ui::navItem(entry.name, entry.icon, entry.page == app.page)) {
            app.goTo(entry.page);
        }
        ImGui::EndDisabled();
        if (reachable && entry.checked && entry.done(app)) {
            ui::drawIcon(ImGui::GetWindowDrawList(), Icon::Check,
                         ImVec2(at.x + width - 1.1f * fs, at.y + 2.3f * fs * 0.5f), fs, packed(kStatusGreen));
        }
    }
    gap(1.0f);
    wrappedText(
        "Your disc and your saves stay on this computer. Nothing from the game is downloaded or shared.",
        packed(ui::kMuted));
}

} // namespace

bool LauncherApp::backShown() const {
    return page != Page::Disc && !building();
}

std::vector<FooterButton> LauncherApp::footerButtons() const {
    return pageEntry(page).footer(*this);
}

std::vector<FooterButton> continueFooter(const LauncherApp& app) {
    return {{FooterButton::Action::Continue, "Continue", Icon::Play, true,
             app.pageDone(app.page) && app.pageReachable(nextPage(app.page))}};
}

std::vector<FooterButton> buildFooter(const LauncherApp& app) {
    using Action = FooterButton::Action;
    const StageStates stages = app.runView().stages;
    std::vector<FooterButton> buttons = {{Action::ToggleDetails,
                                          app.buildLog.showDetails ? "Hide details" : "Show details",
                                          Icon::Chart, false, true}};
    if (anyStage(stages, StageState::Status::Running)) {
        buttons.push_back({Action::Cancel, "Cancel", Icon::Close, false, true});
    } else {
        const std::optional<FailureCause> failure = app.runView().failure;
        if (failure && failure->action != FailureAction::None) {
            buttons.push_back({Action::WayOut, failureActionLabel(*failure, app.now, app.buildLog.copiedAt),
                               failureActionIcon(*failure, app.now, app.buildLog.copiedAt), false, true});
        }
        const bool fresh = allStages(stages, StageState::Status::Waiting) && !failure;
        buttons.push_back({Action::Build, fresh ? "Start building" : "Build again", Icon::Gear, true, true});
    }
    return buttons;
}

std::vector<FooterButton> noFooter(const LauncherApp&) {
    return {};
}

namespace {

// Buttons are named by what they are for, not by their labels: "Start building"
// that turns into "Cancel" keeps the focus, and so does "Show details".
const char* footerName(FooterButton::Action action) {
    switch (action) {
    case FooterButton::Action::Continue:
        return "###continue";
    case FooterButton::Action::ToggleDetails:
        return "###details";
    case FooterButton::Action::WayOut:
        return "###way-out";
    case FooterButton::Action::Cancel:
    case FooterButton::Action::Build:
        break;
    }
    return "###run";
}

void drawFooter(LauncherApp& app) {
    const float fs = ImGui::GetFontSize();
    gap(0.3f);
    const ImVec2 start = ImGui::GetCursorPos();
    const float width = ImGui::GetContentRegionAvail().x;
    if (app.backShown() && ui::iconButton("Back", Icon::Refresh, false)) {
        app.back();
    }

    const std::vector<FooterButton> buttons = app.footerButtons();
    float total = 0;
    for (const FooterButton& button : buttons) {
        total += iconButtonWidth(button.label.c_str()) + 0.6f * fs;
    }
    ImGui::SetCursorPos(ImVec2(start.x + width - total + 0.6f * fs, start.y));
    for (const FooterButton& button : buttons) {
        ImGui::BeginDisabled(!button.enabled);
        const std::string named = button.label + std::string(footerName(button.action));
        const bool pressed = ui::iconButton(named.c_str(), button.icon, button.primary);
        ImGui::EndDisabled();
        if (button.primary && button.enabled) {
            takeFocusIfAsked(app.focusPrimary);
        }
        ImGui::SameLine(0.0f, 0.6f * fs);
        if (!pressed) {
            continue;
        }
        switch (button.action) {
        case FooterButton::Action::Continue:
            app.goTo(nextPage(app.page));
            break;
        case FooterButton::Action::ToggleDetails:
            app.buildLog.showDetails = !app.buildLog.showDetails;
            app.buildLog.scrollToEnd = app.buildLog.showDetails;
            break;
        case FooterButton::Action::Cancel:
            app.cancelBuild();
            break;
        case FooterButton::Action::Build:
            app.startBuild();
            break;
        case FooterButton::Action::WayOut:
            if (const std::optional<FailureCause> failure = app.runView().failure) {
                takeFailureAction(app, *failure);
            }
            break;
        }
    }
    ImGui::NewLine();
}

} // namespace

} // namespace vlm::launcher
