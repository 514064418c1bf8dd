#include "ui/widgets.h"

#include "ui/palette.h"
#include "ui/theme.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <imgui_internal.h>
#include <string>

namespace vlm::ui {

namespace {

// Our own drawing fades with the style's alpha like Dear ImGui's widgets, so
// a widget inside a disabled block looks disabled as a whole.
ImU32 faded(ImU32 colour) {
    return ImGui::GetColorU32(colour);
}

ImVec2 floorOf(ImVec2 v) {
    return ImVec2(std::floor(v.x), std::floor(v.y));
}

// Invisible buttons must not be empty; a squeezed window may leave no room.
ImVec2 atLeastOnePixel(ImVec2 size) {
    return ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f));
}

ImU32 withAlphaByte(ImU32 colour, int alpha) {
    return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

int alphaOf(ImU32 colour) {
    return static_cast<int>((colour >> IM_COL32_A_SHIFT) & 0xFF);
}

// The menu cursor beside the last item, drawn into `list` (the menu's own
// window, even when a sub-menu has opened since).
void drawMenuCursor(ImDrawList* list, ImVec2 windowMin, ImVec2 windowMax) {
    const float font = ImGui::GetFontSize();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 tip(min.x + std::floor(ImGui::GetStyle().ItemSpacing.x / 2) - 0.4f * font,
                     (min.y + max.y) / 2);
    list->PushClipRect(windowMin, windowMax, false);
    drawCursor(list, tip, 0.55f * font, ImGui::GetStyle().Alpha);
    list->PopClipRect();
}

ImVec2 windowMax() {
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    return ImVec2(pos.x + size.x, pos.y + size.y);
}

} // namespace

// ---------------------------------------------------------------------------
// Segmented choice

bool segmented(const char* id, int* selected, const char* const* labels, int count, const bool* enabled) {
    ImGui::PushID(id);
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = ImGui::GetFrameHeight();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float rounding = ImGui::GetStyle().FrameRounding;
    ImDrawList* list = ImGui::GetWindowDrawList();

    list->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + height), faded(packed(kWhite, 16)),
                        rounding);
    bool changed = false;
    if (count > 0) {
        const float cell = width / static_cast<float>(count);
        const float inner = std::max(rounding - 1, 0.0f);
        for (int i = 0; i < count; ++i) {
            const bool on = enabled == nullptr || enabled[i];
            // Read now, so a click earlier in this call is seen by later segments.
            const int current = *selected;
            const ImVec2 cellMin(origin.x + static_cast<float>(i) * cell, origin.y);
            ImGui::SetCursorScreenPos(cellMin);
            ImGui::PushID(i);
            ImGui::BeginDisabled(!on);
            if (ImGui::InvisibleButton("##choice", atLeastOnePixel(ImVec2(cell, height)),
                                       ImGuiButtonFlags_EnableNav) &&
                i != current) {
                *selected = i;
                changed = true;
            }
            const bool hovered = ImGui::IsItemHovered();
            const bool focused = ImGui::IsItemFocused() && ImGui::GetIO().NavVisible;
            ImGui::EndDisabled();
            ImGui::PopID();

            const ImVec2 faceMin(cellMin.x + 2, cellMin.y + 2);
            const ImVec2 faceMax(cellMin.x + cell - 2, cellMin.y + height - 2);
            ImU32 text = packed(kInk);
            if (i == current) {
                list->AddRectFilled(faceMin, faceMax, faded(packed(kGold, 50)), inner);
                // The focus ring would be a faint second gold line beside the
                // selection's: a focused selection is outlined in ink instead.
                list->AddRect(faceMin, faceMax, faded(focused ? packed(kInk) : packed(kGold)), inner, 0,
                              focused ? 2.0f : 1.5f);
                text = packed(kGold);
            } else {
                if (hovered && on) {
                    list->AddRectFilled(faceMin, faceMax, faded(packed(kBlue, 52)), inner);
                }
                text = on ? packed(kInk) : packed(kMuted, 153);
            }
            const ImVec2 size = ImGui::CalcTextSize(labels[i]);
            const ImVec2 at =
                floorOf(ImVec2((faceMin.x + faceMax.x - size.x) / 2, (faceMin.y + faceMax.y - size.y) / 2));
            list->PushClipRect(faceMin, faceMax, true);
            list->AddText(at, faded(text), labels[i]);
            list->PopClipRect();
        }
    }
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, height));
    ImGui::PopID();
    return changed;
}

// ---------------------------------------------------------------------------
// Section header

void sectionHeader(const char* title) {
    std::string upper(title);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    const float font = ImGui::GetFontSize();
    ImGui::Dummy(ImVec2(0, 0.3f * font));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;

    ImGui::PushFont(nullptr, 0.82f * ImGui::GetStyle().FontSizeBase);
    ImGui::PushStyleColor(ImGuiCol_Text, floats(kGold));
    ImGui::TextUnformatted(upper.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();

    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float x0 = max.x + 0.6f * font;
    const float x1 = origin.x + width;
    if (x1 > x0) {
        const float y = std::floor((min.y + max.y) / 2) + 0.5f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(x1, y), faded(packed(kGold, 71)), 1.0f);
    }
}

// ---------------------------------------------------------------------------
// Settings table

bool beginSettings(const char* id) {
    const float font = ImGui::GetFontSize();
    const float labelWidth = std::clamp(0.38f * ImGui::GetContentRegionAvail().x, 8 * font, 15 * font);
    if (!ImGui::BeginTable(id, 2)) {
        return false;
    }
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, labelWidth);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 0.0f);
    return true;
}

void settingRow(const char* label, const char* description, const char* chipText) {
    const float font = ImGui::GetFontSize();
    ImGui::TableNextRow(ImGuiTableRowFlags_None, ImGui::GetFrameHeight() + 0.35f * font);
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    if (chipText != nullptr) {
        ImGui::SameLine(0, 0.5f * font);
        chip(chipText, packed(kAmber));
    }
    if (description != nullptr) {
        ImGui::PushFont(nullptr, 0.84f * ImGui::GetStyle().FontSizeBase);
        ImGui::PushStyleColor(ImGuiCol_Text, floats(kMuted));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(description);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void endSettings() {
    ImGui::EndTable();
}

// ---------------------------------------------------------------------------
// Chip

void chip(const char* text, ImU32 colour) {
    const float frame = ImGui::GetFrameHeight();
    ImGui::PushFont(nullptr, 0.72f * ImGui::GetStyle().FontSizeBase);
    const ImVec2 textSize = ImGui::CalcTextSize(text);
    const float font = ImGui::GetFontSize();
    const float width = std::floor(1.2f * font + textSize.x);
    const float height = std::floor(0.5f * font + textSize.y);
    // Only a chip that follows something on its line can move down; one at
    // the start of a line would just gain an empty line above it.
    if (ImGui::GetCurrentWindow()->DC.IsSameLine && ImGui::GetContentRegionAvail().x < width) {
        ImGui::NewLine();
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, frame));
    const ImVec2 min(at.x, std::floor(at.y + (frame - height) / 2));
    const ImVec2 max(min.x + width, min.y + height);

    ImDrawList* list = ImGui::GetWindowDrawList();
    const int alpha = alphaOf(colour);
    list->AddRectFilled(min, max, faded(withAlphaByte(colour, static_cast<int>(0.14f * alpha))), height / 2);
    list->AddRect(min, max, faded(withAlphaByte(colour, static_cast<int>(0.75f * alpha))), height / 2, 0,
                  1.0f);
    const ImVec2 textAt = floorOf(ImVec2((min.x + max.x - textSize.x) / 2, (min.y + max.y - textSize.y) / 2));
    list->AddText(textAt, faded(colour), text);
    ImGui::PopFont();
}

// ---------------------------------------------------------------------------
// Navigation entry and icon button

bool navItem(const char* label, Icon which, bool selected) {
    const float font = ImGui::GetFontSize();
    const float height = 2.3f * font;
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(label);
    const bool clicked =
        ImGui::InvisibleButton("##page", atLeastOnePixel(ImVec2(width, height)), ImGuiButtonFlags_EnableNav);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();

    ImDrawList* list = ImGui::GetWindowDrawList();
    const float centreY = at.y + height / 2;
    const ImVec2 rowMax(at.x + width, at.y + height);
    const float rounding = ImGui::GetStyle().FrameRounding;
    ImU32 iconColour = packed(kMuted);
    ImU32 textColour = packed(kMuted);
    if (selected) {
        list->AddRectFilled(at, rowMax, faded(packed(kWhite, 20)), rounding);
        drawCursor(list, ImVec2(at.x + 1.05f * font, centreY), 0.62f * font, ImGui::GetStyle().Alpha);
        iconColour = packed(kGold);
        textColour = packed(kInk);
    } else if (hovered) {
        list->AddRectFilled(at, rowMax, faded(packed(kBlue, 52)), rounding);
        iconColour = packed(kInk);
        textColour = packed(kInk);
    }
    drawIcon(list, which, ImVec2(at.x + 2.05f * font, centreY), 1.1f * font, faded(iconColour));
    const float textHeight = ImGui::CalcTextSize(label).y;
    list->AddText(ImVec2(at.x + 3 * font, std::floor(centreY - textHeight / 2)), faded(textColour), label);
    return clicked;
}

bool iconButton(const char* label, Icon which, bool primary) {
    const float font = ImGui::GetFontSize();
    const float iconSize = 0.95f * font;
    const float padding = ImGui::GetStyle().FramePadding.x;
    const char* labelEnd = std::strstr(label, "##");
    const ImVec2 textSize = ImGui::CalcTextSize(label, labelEnd);
    const float height = ImGui::GetFrameHeight();
    const ImVec2 size(2 * padding + iconSize + 0.45f * font + textSize.x, height);

    if (primary) {
        ImGui::PushStyleColor(ImGuiCol_Button, floats(kPrimary, 0.88f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, floats(kPrimaryHover));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, floats(kPrimaryPressed));
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(label);
    const bool pressed = ImGui::Button("##button", size);
    ImGui::PopID();
    if (primary) {
        ImGui::PopStyleColor(3);
    }

    const ImU32 content = faded(packed(primary ? kNavy : kInk));
    ImDrawList* list = ImGui::GetWindowDrawList();
    drawIcon(list, which, ImVec2(at.x + padding + iconSize / 2, at.y + height / 2), iconSize, content);
    list->AddText(
        ImVec2(at.x + padding + iconSize + 0.45f * font, std::floor(at.y + (height - textSize.y) / 2)),
        content, label, labelEnd);
    return pressed;
}

// ---------------------------------------------------------------------------
// Widgets of the game's menus

bool toggle(const char* label, bool* value) {
    const float frame = ImGui::GetFrameHeight();
    const float track = std::floor(0.8f * frame);
    const float width = std::floor(1.9f * track);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked =
        ImGui::InvisibleButton(label, atLeastOnePixel(ImVec2(width, frame)), ImGuiButtonFlags_EnableNav);
    if (clicked) {
        *value = !*value;
    }
    const bool hovered = ImGui::IsItemHovered();

    // The knob eases toward its side; a switch seen for the first time starts there.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID id = ImGui::GetItemID();
    const float target = *value ? 1.0f : 0.0f;
    float knob = storage->GetFloat(id, target);
    knob += (target - knob) * std::min(1.0f, 14.0f * ImGui::GetIO().DeltaTime);
    if (std::fabs(target - knob) < 0.002f) {
        knob = target;
    }
    storage->SetFloat(id, knob);

    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 min(at.x, at.y + std::floor((frame - track) / 2));
    const ImVec2 max(min.x + width, min.y + track);
    const ImVec4 off = floats(kWhite, (hovered ? 48 : 34) / 255.0f);
    const ImVec4 on = floats(kGold, 234 / 255.0f);
    list->AddRectFilled(min, max, ImGui::GetColorU32(ImLerp(off, on, knob)), track / 2);
    list->AddRect(min, max, faded(packed(kWhite, 70)), track / 2, 0, 1.0f);

    const float radius = std::max(track / 2 - 3, 1.0f);
    const ImVec2 centre(ImLerp(min.x + track / 2, max.x - track / 2, knob), (min.y + max.y) / 2);
    list->AddCircleFilled(ImVec2(centre.x, centre.y + 1), radius, faded(packed(kKnobShadow, 90)));
    list->AddCircleFilled(centre, radius, ImGui::GetColorU32(ImLerp(floats(kKnobOff), floats(kWhite), knob)));
    return clicked;
}

bool menuItem(const char* label, const char* shortcut, bool selected, bool enabled) {
    const bool activated = ImGui::MenuItem(label, shortcut, selected, enabled);
    if (enabled && (ImGui::IsItemHovered() || ImGui::IsItemFocused())) {
        drawMenuCursor(ImGui::GetWindowDrawList(), ImGui::GetWindowPos(), windowMax());
    }
    return activated;
}

bool beginSubmenu(const char* label) {
    // An open sub-menu becomes the current window: keep the menu's own.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max = windowMax();
    const bool open = ImGui::BeginMenu(label, true);
    if (open || ImGui::IsItemHovered() || ImGui::IsItemFocused()) {
        drawMenuCursor(list, min, max);
    }
    return open;
}

void keycap(const char* name) {
    ImGui::PushFont(nullptr, 0.8f * ImGui::GetStyle().FontSizeBase);
    const float font = ImGui::GetFontSize();
    const ImVec2 textSize = ImGui::CalcTextSize(name);
    const float height = std::floor(textSize.y + 0.35f * font);
    const float width = std::max(std::floor(textSize.x + 0.9f * font), height);
    const float depth = std::max(1.0f, std::floor(0.12f * font));
    const float rounding = 0.22f * font;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, height + depth));

    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 faceMax(at.x + width, at.y + height);
    list->AddRectFilled(ImVec2(at.x, at.y + depth), ImVec2(faceMax.x, faceMax.y + depth),
                        faded(packed(kKnobShadow, 120)), rounding);
    list->AddRectFilled(at, faceMax, faded(packed(kWhite, 34)), rounding);
    list->AddRect(at, faceMax, faded(packed(kWhite, 84)), rounding, 0, 1.0f);
    const ImVec2 textAt =
        floorOf(ImVec2((at.x + faceMax.x - textSize.x) / 2, (at.y + faceMax.y - textSize.y) / 2));
    list->AddText(textAt, faded(packed(kInk)), name);
    ImGui::PopFont();
}

void mutedText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ImGui::TextDisabledV(format, args);
    va_end(args);
}

} // namespace vlm::ui
