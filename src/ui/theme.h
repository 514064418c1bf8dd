#pragma once
// The look every Velmora window shares: the one font, the whole Dear ImGui
// style and the hand-drawn chrome (shadow, frame, selection cursor). None of
// these keeps state: the font lives in the context's atlas, the style in the
// context.

#include <array>
#include <imgui.h>

namespace vlm::ui {

// Adds Roboto Medium at 17 px to the current context's atlas from the bytes
// compiled into the program. Once per context, before the renderer first
// builds the atlas.
void loadFonts();

// Replaces the current context's style with the kit's, scaled by `scale`
// (1 or more). Built from scratch each call, so calling it again never
// compounds.
void applyStyle(float scale);

// ImGui::Begin with the kit's decoration drawn when it returns true. Always
// paired with ImGui::End, whatever it returns.
bool beginWindow(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = 0);

// Shadow, inner highlight and dark edge around the current window; call right
// after the window begins. `alpha` (0-1) fades all three.
void decorateWindow(float alpha);

// One rounded outline of the chrome, as drawShadow and drawFrame draw it.
struct Outline {
    ImVec2 min, max;
    ImU32 colour;
    float rounding;
    float thickness;
};

// The nine rings of drawShadow, innermost first.
std::array<Outline, 9> shadowOutlines(ImVec2 min, ImVec2 max, float rounding, float alpha);

// drawFrame's three outlines in drawing order: dark outer edge, light border,
// inner highlight. decorateWindow draws the highlight and the edge.
std::array<Outline, 3> frameOutlines(ImVec2 min, ImVec2 max, float rounding, float alpha);

// A soft drop shadow of nine rings around the rectangle min..max, falling a
// little below it.
void drawShadow(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, float alpha);

// A panel's outline: dark outer edge, light border and inner highlight.
void drawFrame(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, float alpha);

// Time for what moves only to decorate (the cursor's bob, the stars), stepped
// a few times a second: frames between two steps draw the same picture, so
// mouse motion over a still page costs the window no GPU work.
double decorationClock(double time);

// The right-pointing selection cursor with its tip at `tip`; it bobs left and
// right with Dear ImGui's clock, in steps of decorationClock.
void drawCursor(ImDrawList* list, ImVec2 tip, float size, float alpha);

} // namespace vlm::ui
