#include "launcher/window/page_parts.h"

#include "launcher/window/page_title.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <numbers>

namespace vlm::launcher {

void spinnerArc(ImDrawList* list, ImVec2 centre, float radius, double now) {
    const auto start = static_cast<float>(std::fmod(ui::decorationClock(now) * 5.0, 2 * std::numbers::pi));
    list->PathArcTo(centre, radius, start, start + 4.2f, 24);
    list->PathStroke(ui::packed(ui::kGold), ImDrawFlags_None, std::max(0.28f * radius, 1.5f));
}

void spinner(double now, const char* text) {
    const float fs = ImGui::GetFontSize();
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    spinnerArc(ImGui::GetWindowDrawList(), ImVec2(cursor.x + 0.7f * fs, cursor.y + 0.7f * fs), 0.55f * fs,
               now);
    ImGui::Dummy(ImVec2(1.6f * fs, 1.4f * fs));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (1.4f * fs - ImGui::GetTextLineHeight()) / 2);
    ImGui::TextUnformatted(text);
}

void badge(ImDrawList* list, ImVec2 centre, float radius, ImU32 fill, ui::Icon which, float iconSize,
           ImU32 colour) {
    list->AddCircleFilled(centre, radius, fill);
    ui::drawIcon(list, which, centre, iconSize, colour);
}

void wrappedText(const char* text, ImU32 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void iconLine(ui::Icon which, float iconSize, float spacing, ImU32 colour, const char* text, bool wrap) {
    const float fs = ImGui::GetFontSize();
    ui::icon(which, iconSize * fs, colour);
    ImGui::SameLine(0.0f, spacing < 0 ? -1.0f : spacing * fs);
    if (wrap) {
        wrappedText(text, colour);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        ImGui::TextUnformatted(text);
        ImGui::PopStyleColor();
    }
}

void problemLine(const std::string& text) {
    if (!text.empty()) {
        iconLine(ui::Icon::Warning, kProblemIcon, kProblemSpacing, ui::packed(kErrorRed), text.c_str());
    }
}

bool copyButton(const char* label, double now, double copiedAt) {
    const bool copied = now - copiedAt < kCopiedSeconds;
    // Named by its own label while it says "Copied", so it keeps the focus.
    return ui::iconButton(((copied ? "Copied" : label) + std::string("###") + label).c_str(),
                          copied ? ui::Icon::Check : ui::Icon::Copy, false);
}

float iconButtonWidth(const char* label) {
    const float fs = ImGui::GetFontSize();
    return 2 * ImGui::GetStyle().FramePadding.x + 0.95f * fs + 0.45f * fs + ImGui::CalcTextSize(label).x;
}

void takeFocusIfAsked(bool& asked) {
    if (!asked) {
        return;
    }
    const ImGuiID item = ImGui::GetItemID();
    // A window that appears hands the focus to its first item at the end of its
    // first frame: the request holds until the focus is seen here a frame later.
    if (ImGui::GetFocusID() == item) {
        asked = false;
        return;
    }
    ImGui::SetFocusID(item, ImGui::GetCurrentWindow());
    // Enter and the south button act only on a shown focus; a mouse user's
    // click keeps it hidden.
    if (ImGui::GetCurrentContext()->ActiveIdSource != ImGuiInputSource_Mouse) {
        ImGui::SetNavCursorVisible(true);
    }
}

void askFocusIfItWent(bool& asked) {
    const ImGuiContext& context = *ImGui::GetCurrentContext();
    if (context.NavId != 0 && !context.NavIdIsAlive) {
        asked = true;
    }
}

} // namespace vlm::launcher
