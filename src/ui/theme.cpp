#include "ui/theme.h"

#include "ui/palette.h"
#include "ui/ui_font.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vlm::ui {

namespace {

constexpr float kFontSize = 17.0f;

struct StyleColour {
    ImGuiCol slot;
    ImVec4 value;
};

// Every colour not listed keeps Dear ImGui's dark preset.
constexpr StyleColour kStyleColours[] = {
    {ImGuiCol_Text, floats(kInk)},
    {ImGuiCol_TextDisabled, floats(kMuted)},
    {ImGuiCol_WindowBg, floats(kNight, 232 / 255.0f)},
    {ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0)},
    {ImGuiCol_PopupBg, floats(kPanel, 248 / 255.0f)},
    {ImGuiCol_Border, floats(kInkBorder, 240 / 255.0f)},
    {ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0)},
    {ImGuiCol_FrameBg, floats(kWhite, 0.07f)},
    {ImGuiCol_FrameBgHovered, floats(kWhite, 0.12f)},
    {ImGuiCol_FrameBgActive, floats(kWhite, 0.17f)},
    {ImGuiCol_TitleBg, floats(kPanel, 248 / 255.0f)},
    {ImGuiCol_TitleBgActive, floats(kPanel, 248 / 255.0f)},
    {ImGuiCol_TitleBgCollapsed, floats(kNight, 232 / 255.0f)},
    {ImGuiCol_MenuBarBg, floats(kMenuBar, 0.95f)},
    {ImGuiCol_ScrollbarBg, ImVec4(0, 0, 0, 0)},
    {ImGuiCol_ScrollbarGrab, floats(kWhite, 0.18f)},
    {ImGuiCol_ScrollbarGrabHovered, floats(kWhite, 0.28f)},
    {ImGuiCol_ScrollbarGrabActive, floats(kGold, 0.70f)},
    {ImGuiCol_CheckMark, floats(kGold)},
    {ImGuiCol_SliderGrab, floats(kGold)},
    {ImGuiCol_SliderGrabActive, floats(kLightGold)},
    {ImGuiCol_Button, floats(kWhite, 0.08f)},
    {ImGuiCol_ButtonHovered, floats(kBlue, 0.30f)},
    {ImGuiCol_ButtonActive, floats(kBlue, 0.45f)},
    {ImGuiCol_Header, floats(kBlue, 0.22f)},
    {ImGuiCol_HeaderHovered, floats(kBlue, 0.30f)},
    {ImGuiCol_HeaderActive, floats(kBlue, 0.42f)},
    {ImGuiCol_Separator, floats(kWhite, 0.16f)},
    {ImGuiCol_SeparatorHovered, floats(kGold, 0.60f)},
    {ImGuiCol_SeparatorActive, floats(kGold)},
    {ImGuiCol_ResizeGrip, floats(kWhite, 0.0f)},
    {ImGuiCol_ResizeGripHovered, floats(kGold, 0.40f)},
    {ImGuiCol_ResizeGripActive, floats(kGold, 0.70f)},
    {ImGuiCol_InputTextCursor, floats(kGold)},
    {ImGuiCol_TabHovered, floats(kBlue, 0.30f)},
    {ImGuiCol_Tab, floats(kWhite, 0.05f)},
    {ImGuiCol_TabSelected, floats(kGold, 0.20f)},
    {ImGuiCol_TabSelectedOverline, floats(kGold)},
    {ImGuiCol_TabDimmed, floats(kWhite, 0.04f)},
    {ImGuiCol_TabDimmedSelected, floats(kGold, 0.14f)},
    {ImGuiCol_PlotLines, floats(kGold)},
    {ImGuiCol_PlotHistogram, floats(kGold)},
    {ImGuiCol_TableHeaderBg, floats(kWhite, 0.05f)},
    {ImGuiCol_TableBorderStrong, floats(kWhite, 0.12f)},
    {ImGuiCol_TableBorderLight, floats(kWhite, 0.07f)},
    {ImGuiCol_TableRowBg, ImVec4(0, 0, 0, 0)},
    {ImGuiCol_TableRowBgAlt, floats(kWhite, 0.025f)},
    {ImGuiCol_TextLink, floats(kLinkBlue)},
    {ImGuiCol_TextSelectedBg, floats(kGold, 0.30f)},
    {ImGuiCol_NavCursor, floats(kGold, 0.55f)},
    {ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 10 / 255.0f, 0.55f)},
};

// Alpha bytes truncate toward zero, as int() does; an alpha outside 0-1 would
// wrap into another byte's value.
int alphaByte(float full, float alpha) {
    return static_cast<int>(full * std::clamp(alpha, 0.0f, 1.0f));
}

// An inner rounding never goes negative: small corners become square.
float innerRounding(float rounding) {
    return rounding > 4.0f ? rounding - 4.0f : 0.0f;
}

void draw(ImDrawList* list, const Outline& outline) {
    list->AddRect(outline.min, outline.max, outline.colour, outline.rounding, 0, outline.thickness);
}

} // namespace

void loadFonts() {
    // The bytes are static: the atlas must never free them.
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(kUiFontData),
                                               static_cast<int>(kUiFontData_size), kFontSize, &config);
}

void applyStyle(float scale) {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);

    style.DisabledAlpha = 0.45f;
    style.WindowPadding = ImVec2(16, 14);
    style.WindowRounding = 10;
    style.WindowBorderSize = 2;
    style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
    style.ChildRounding = 8;
    style.ChildBorderSize = 1;
    style.PopupRounding = 9;
    style.PopupBorderSize = 2;
    style.FramePadding = ImVec2(10, 6);
    style.FrameRounding = 7;
    style.FrameBorderSize = 0;
    style.ItemSpacing = ImVec2(10, 8);
    style.ItemInnerSpacing = ImVec2(8, 6);
    style.CellPadding = ImVec2(8, 5);
    style.IndentSpacing = 20;
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 8;
    style.GrabMinSize = 14;
    style.GrabRounding = 7;
    style.TabRounding = 7;
    style.TabBorderSize = 0;
    style.SelectableTextAlign = ImVec2(0, 0.5f);
    style.SeparatorTextBorderSize = 1;

    for (const StyleColour& colour : kStyleColours) {
        style.Colors[colour.slot] = colour.value;
    }

    style.FontSizeBase = kFontSize;
    style.FontScaleMain = scale;
    style.ScaleAllSizes(scale);
    ImGui::GetStyle() = style;
}

bool beginWindow(const char* name, bool* open, ImGuiWindowFlags flags) {
    const bool visible = ImGui::Begin(name, open, flags);
    if (visible) {
        decorateWindow(1.0f);
    }
    return visible;
}

void decorateWindow(float alpha) {
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float rounding = ImGui::GetStyle().WindowRounding;

    // The shadow spills outside the window, so widen the clip beyond it.
    list->PushClipRect(ImVec2(min.x - 24, min.y - 24), ImVec2(max.x + 24, max.y + 24), false);
    drawShadow(list, min, max, rounding, alpha);
    // The window's own border comes from the style; add only highlight and edge.
    const std::array<Outline, 3> frame = frameOutlines(min, max, rounding, alpha);
    draw(list, frame[2]);
    draw(list, frame[0]);
    list->PopClipRect();
}

std::array<Outline, 9> shadowOutlines(ImVec2 min, ImVec2 max, float rounding, float alpha) {
    std::array<Outline, 9> rings{};
    for (int ring = 1; ring <= 9; ++ring) {
        const float t = static_cast<float>(ring) / 10.0f;
        const float grow = 16.0f * t;
        const float fade = (1.0f - t) * (1.0f - t);
        rings[ring - 1] = {ImVec2(min.x - grow, min.y - grow + 2), ImVec2(max.x + grow, max.y + grow + 2),
                           packed(kShadow, alphaByte(70.0f * fade, alpha)), rounding + grow, 1.8f};
    }
    return rings;
}

std::array<Outline, 3> frameOutlines(ImVec2 min, ImVec2 max, float rounding, float alpha) {
    return {{
        {ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1), packed(kEdge, alphaByte(150, alpha)),
         rounding + 1, 1.0f},
        {min, max, packed(kInkBorder, alphaByte(240, alpha)), rounding, 2.0f},
        {ImVec2(min.x + 4, min.y + 4), ImVec2(max.x - 4, max.y - 4), packed(kWhite, alphaByte(46, alpha)),
         innerRounding(rounding), 1.0f},
    }};
}

void drawShadow(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, float alpha) {
    for (const Outline& ring : shadowOutlines(min, max, rounding, alpha)) {
        draw(list, ring);
    }
}

void drawFrame(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, float alpha) {
    for (const Outline& outline : frameOutlines(min, max, rounding, alpha)) {
        draw(list, outline);
    }
}

double decorationClock(double time) {
    constexpr double kStepsPerSecond = 4;
    return std::floor(time * kStepsPerSecond) / kStepsPerSecond;
}

void drawCursor(ImDrawList* list, ImVec2 tip, float size, float alpha) {
    // Once to and fro every two seconds: eight steps of the decoration clock.
    const auto wobble = static_cast<float>(std::sin(std::numbers::pi * decorationClock(ImGui::GetTime())));
    const float tipX = tip.x + wobble * size * 0.12f;
    const float backX = tipX - 0.82f * size;
    const float half = 0.5f * size;
    list->AddTriangleFilled(ImVec2(backX - 1, tip.y - half - 1.5f), ImVec2(tipX + 1.5f, tip.y),
                            ImVec2(backX - 1, tip.y + half + 1.5f), packed(kEdge, alphaByte(170, alpha)));
    list->AddTriangleFilled(ImVec2(backX, tip.y - half), ImVec2(tipX, tip.y), ImVec2(backX, tip.y + half),
                            packed(kInk, alphaByte(255, alpha)));
}

} // namespace vlm::ui
