// The Disc page: the disc image, taken by drag and drop or from a file dialog,
// and what identifying it found: a card for a recognised disc, else the drop
// zone with the reason the last file was refused.

#include "launcher/foundation/text_format.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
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

// Text centred on x = `centre` at height `y`, in the current font.
void drawCentredAt(const char* text, float centre, float y, ImU32 colour) {
    const float width = ImGui::CalcTextSize(text).x;
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                                        ImVec2(std::floor(centre - width / 2), y), colour, text);
}

// Dashes of length d every 2d along a to b, the first starting at `offset`
// (-2d to 0) from a, so each side begins its own run at its corner.
void dashedSide(ImDrawList* list, ImVec2 a, ImVec2 b, float d, float offset, ImU32 colour) {
    const ImVec2 along(b.x - a.x, b.y - a.y);
    const float length = std::hypot(along.x, along.y);
    if (length <= 0) {
        return;
    }
    const ImVec2 unit(along.x / length, along.y / length);
    for (float s = offset; s < length; s += 2 * d) {
        const float from = std::max(s, 0.0f);
        const float to = std::min(s + d, length);
        if (to > from) {
            list->AddLine(ImVec2(a.x + unit.x * from, a.y + unit.y * from),
                          ImVec2(a.x + unit.x * to, a.y + unit.y * to), colour, 2.0f);
        }
    }
}

// The border runs clockwise: top, right, bottom, left.
void dashedBorder(ImDrawList* list, ImVec2 a, ImVec2 b, float d, float offset, ImU32 colour) {
    dashedSide(list, a, ImVec2(b.x, a.y), d, offset, colour);
    dashedSide(list, ImVec2(b.x, a.y), b, d, offset, colour);
    dashedSide(list, b, ImVec2(a.x, b.y), d, offset, colour);
    dashedSide(list, ImVec2(a.x, b.y), a, d, offset, colour);
}

// The path field where the dialog could not open; a typed path is taken as a drop is.
void typedDisc(LauncherApp& app) {
    if (app.discPath.reason.empty()) {
        return;
    }
    gap(0.6f);
    if (drawPathEntry("disc-path", app.discPath)) {
        app.setDisc(app.discPath.typed.data(), DiscRoad::Typed);
    }
}

} // namespace

void drawDiscPage(LauncherApp& app) {
    title("Your disc",
          "Velmora turns your own copy of Ashen Crown into a game that runs natively on this computer. "
          "It needs a disc image (.iso) of the North American release, SLUS-99017. Nothing from the "
          "game comes with Velmora.");
    const float fs = ImGui::GetFontSize();
    const float base = ImGui::GetStyle().FontSizeBase;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const float rounding = 0.8f * fs;

    if (app.disc && app.disc->recognised) {
        // The card grows with its text (a long path wraps over several lines):
        // the text first, the card drawn under it once its height is known.
        const float right = p.x + w;
        list->ChannelsSplit(2);
        list->ChannelsSetCurrent(1);
        ImGui::SetCursorScreenPos(ImVec2(p.x + 6.4f * fs, p.y + fs));
        ImGui::BeginGroup();
        ImGui::PushFont(nullptr, base * 1.25f);
        ImGui::TextUnformatted("Ashen Crown: The Hollow Oath");
        ImGui::PopFont();
        ImGui::PushStyleColor(ImGuiCol_Text, packed(ui::kMuted));
        ImGui::Text("North American release  %s  %s", app.disc->boot.c_str(),
                    gigabytes(app.disc->size).c_str());
        ImGui::PushTextWrapPos(right - fs - ImGui::GetWindowPos().x);
        ImGui::TextUnformatted(app.config.disc.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        gap(0.3f);
        iconLine(Icon::Check, 1.1f, 0.4f, packed(kStatusGreen),
                 "Recognised. Every byte is checked when the build starts.", true);
        ImGui::EndGroup();
        const ImVec2 q(right, std::max(p.y + 9.6f * fs, ImGui::GetItemRectMax().y + fs));
        list->ChannelsSetCurrent(0);
        list->AddRectFilled(p, q, packed(ui::kWhite, 30), rounding);
        list->AddRect(p, q, packed(ui::kGold, 216), rounding, ImDrawFlags_None, 1.5f);
        ui::drawIcon(list, Icon::Disc, ImVec2(p.x + 3.2f * fs, (p.y + q.y) / 2), 4.2f * fs,
                     packed(ui::kGold));
        list->ChannelsMerge();

        ImGui::SetCursorScreenPos(ImVec2(p.x, q.y + fs));
        if (ui::iconButton("Choose another disc...", Icon::Folder, false)) {
            app.effects().openDiscDialog(app.picks);
        }
        typedDisc(app);
        problemLine(app.configProblem);
        return;
    }

    if (app.discIdentifier.running() && !app.disc) {
        spinner(app.now, "Looking at your disc...");
        return;
    }

    const ImVec2 q(p.x + w, p.y + 12.5f * fs);
    const bool active = app.dragging || ImGui::IsMouseHoveringRect(p, q);
    list->AddRectFilled(p, q, active ? packed(ui::kGold, 25) : packed(ui::kWhite, 16), rounding);
    const float d = 0.6f * fs;
    const float speed = active ? 24.0f : 8.0f;
    // A dragged file's zone moves with every frame; else the dashes move in steps.
    const double time = app.dragging ? app.now : ui::decorationClock(app.now);
    const float offset = std::fmod(speed * static_cast<float>(time), 2 * d) - 2 * d;
    dashedBorder(list, ImVec2(p.x + 2, p.y + 2), ImVec2(q.x - 2, q.y - 2), d, offset,
                 active ? packed(ui::kGold) : packed(ui::kMuted, 178));

    const float c = p.x + w * 0.5f;
    ui::drawIcon(list, Icon::Disc, ImVec2(c, p.y + 3.8f * fs), 4.0f * fs,
                 active ? packed(ui::kGold) : packed(ui::kInk));
    ImGui::PushFont(nullptr, base * 1.2f);
    drawCentredAt(app.dragging ? "Drop it here" : "Drop your disc image here", c, p.y + 6.3f * fs,
                  packed(ui::kInk));
    ImGui::PopFont();
    drawCentredAt("or choose it from a folder", c, p.y + 8.0f * fs, packed(ui::kMuted));

    ImGui::SetCursorScreenPos(ImVec2(c - iconButtonWidth("Browse...") / 2, p.y + 9.6f * fs));
    const bool browse = ui::iconButton("Browse...", Icon::Folder, !app.dragging);
    takeFocusIfAsked(app.focusPrimary); // no disc yet: choosing one is what comes next
    if (browse) {
        app.effects().openDiscDialog(app.picks);
    }
    ImGui::SetCursorScreenPos(ImVec2(p.x, q.y + 0.8f * fs));
    ImGui::Dummy(ImVec2(0, 0));

    if (app.disc) {
        problemLine(app.disc->problem);
    }
    typedDisc(app);
    problemLine(app.configProblem);
}

} // namespace vlm::launcher
