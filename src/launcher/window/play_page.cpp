// The Play page: the big animated Play button, any launch error under it, and
// three small buttons for the game's files, the options and a rebuild.

#include "launcher/foundation/paths.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/window/file_url.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <imgui.h>
#include <imgui_internal.h>

namespace vlm::launcher {
namespace {

using ui::Icon;
using ui::packed;

constexpr ui::Rgb kButtonTop{255, 222, 120};
constexpr ui::Rgb kButtonBottom{222, 168, 46};
constexpr ui::Rgb kButtonEdge{255, 245, 210};
constexpr ui::Rgb kButtonLabel{40, 24, 0};

// Moves the cursor so that an item `width` wide is centred in the page.
void centreNext(float left, float pageWidth, float width) {
    ImGui::SetCursorScreenPos(
        ImVec2(left + std::max((pageWidth - width) / 2, 0.0f), ImGui::GetCursorScreenPos().y));
}

void centredText(const char* text, float left, float pageWidth) {
    centreNext(left, pageWidth, ImGui::CalcTextSize(text).x);
    ImGui::TextUnformatted(text);
}

// The gold pill that starts the game; true when pressed.
bool playButton(float left, float pageWidth, double now) {
    const float fs = ImGui::GetFontSize();
    const ImVec2 size(14 * fs, 3.4f * fs);
    centreNext(left, pageWidth, size.x);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::InvisibleButton("##play", size, ImGuiButtonFlags_EnableNav);
    const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    const ImVec2 q(p.x + size.x, p.y + size.y);
    const float rounding = size.y / 2;
    ImDrawList* list = ImGui::GetWindowDrawList();

    const double pulse = (std::sin(ui::decorationClock(now) * 2.4) * 0.5 + 0.5) * 0.12 + 0.1;
    list->AddRectFilled(ImVec2(p.x - 4, p.y - 4), ImVec2(q.x + 4, q.y + 4),
                        packed(ui::kGold, static_cast<int>(pulse * 255)), rounding + 4);
    // A rounded vertical gradient: a rounded fill in the bottom colour, then the
    // gradient's vertices recoloured from top to bottom.
    const int first = list->VtxBuffer.Size;
    list->AddRectFilled(p, q, packed(kButtonTop), rounding);
    ImGui::ShadeVertsLinearColorGradientKeepAlpha(list, first, list->VtxBuffer.Size, p, ImVec2(p.x, q.y),
                                                  packed(kButtonTop), packed(kButtonBottom));
    list->AddRect(p, q, lit ? packed(ui::kWhite) : packed(kButtonEdge, 200), rounding, ImDrawFlags_None,
                  2.0f);

    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 1.5f);
    const float big = ImGui::GetFontSize();
    const ImVec2 text = ImGui::CalcTextSize("Play");
    const float gapWidth = 0.35f * big;
    const float groupWidth = big + gapWidth + text.x;
    const float x = p.x + (size.x - groupWidth) / 2;
    const float cy = p.y + size.y / 2;
    ui::drawIcon(list, Icon::Play, ImVec2(x + big / 2, cy), big, packed(kButtonLabel));
    list->AddText(ImGui::GetFont(), big, ImVec2(std::floor(x + big + gapWidth), std::floor(cy - text.y / 2)),
                  packed(kButtonLabel), "Play");
    ImGui::PopFont();
    return pressed;
}

// A line under the Play button is centred as the page is when it fits in
// one; a longer one wraps from the page's left edge. `lead` is an icon's width.
void centreIfItFits(float left, float pageWidth, const char* text, float lead) {
    const float width = lead * ImGui::GetFontSize() + ImGui::CalcTextSize(text).x;
    if (width < pageWidth) {
        centreNext(left, pageWidth, width);
    }
}

// Under the Play button: that the game starts, runs, or why it ended.
void gameStatus(const GameStatus& status, double now, float left, float pageWidth) {
    using Kind = GameStatus::Kind;
    if (status.kind == Kind::None) {
        return;
    }
    gap(0.6f);
    const char* text = status.text.c_str();
    switch (status.kind) {
    case Kind::Starting:
        centreNext(left, pageWidth, ImGui::CalcTextSize(text).x + 2 * ImGui::GetFontSize());
        spinner(now, text);
        break;
    case Kind::Running:
        centreIfItFits(left, pageWidth, text, 1.1f + 0.4f);
        iconLine(Icon::Check, 1.1f, 0.4f, packed(kStatusGreen), text);
        break;
    case Kind::Ended:
        centreIfItFits(left, pageWidth, text, 0.0f);
        wrappedText(text, packed(ui::kMuted));
        break;
    case Kind::Failed:
        centreIfItFits(left, pageWidth, text, 0.0f);
        wrappedText(text, packed(kErrorRed));
        break;
    case Kind::None:
        break;
    }
}

} // namespace

void drawPlayPage(LauncherApp& app) {
    const float fs = ImGui::GetFontSize();
    const float left = ImGui::GetCursorScreenPos().x;
    const float w = ImGui::GetContentRegionAvail().x;

    gap(1.5f);
    ui::drawIcon(ImGui::GetWindowDrawList(), Icon::Crown,
                 ImVec2(left + w / 2, ImGui::GetCursorScreenPos().y + 2.2f * fs), 4.4f * fs,
                 packed(ui::kGold));
    gap(4.6f);
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 1.9f);
    centredText("Ready to play", left, w);
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, packed(ui::kMuted));
    centredText("Built on this computer from your disc.", left, w);
    ImGui::PopStyleColor();
    gap(1.4f);

    const bool play = playButton(left, w, app.now);
    takeFocusIfAsked(app.focusPrimary);
    if (play) {
        app.launchGame();
    }
    if (!app.launchError.empty()) {
        gap(0.6f);
        wrappedText(app.launchError.c_str(), packed(kErrorRed));
    } else {
        gameStatus(app.game.status(app.now), app.now, left, w);
    }
    if (!app.settingsProblem.empty()) {
        gap(0.6f);
        centreIfItFits(left, w, app.settingsProblem.c_str(), kProblemIcon + kProblemSpacing);
        problemLine(app.settingsProblem);
    }

    gap(1.6f);
    const float spacing = 0.6f * fs;
    centreNext(left, w,
               iconButtonWidth("Game files") + iconButtonWidth("Options") + iconButtonWidth("Rebuild") +
                   2 * spacing);
    if (ui::iconButton("Game files", Icon::Folder, false)) {
        const std::string folder = pathUtf8(extractedDisc(utf8Path(app.config.workspace)));
        openLink(app.effects(), app.link, fileUrl(folder), folder);
    }
    ImGui::SameLine(0.0f, spacing);
    if (ui::iconButton("Options", Icon::Sliders, false)) {
        app.goTo(Page::Options);
    }
    ImGui::SameLine(0.0f, spacing);
    if (ui::iconButton("Rebuild", Icon::Gear, false)) {
        app.backTo(Page::Build);
    }

    gap(1.6f);
    ImGui::PushStyleColor(ImGuiCol_Text, packed(ui::kMuted));
    centredText("In the game, F1 opens the menu: display, sound, controls and more.", left, w);
    ImGui::PopStyleColor();
    drawLinkFallback(app.effects(), app.link, app.now);
}

} // namespace vlm::launcher
