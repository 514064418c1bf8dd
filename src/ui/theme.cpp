#include "ui/theme.h"

namespace vlm::ui {

void loadFonts() {}
void applyStyle(float) {}
bool beginWindow(const char* name, bool* open, ImGuiWindowFlags flags) {
    return ImGui::Begin(name, open, flags);
}
void decorateWindow(float) {}
void drawShadow(ImDrawList*, ImVec2, ImVec2, float, float) {}
void drawFrame(ImDrawList*, ImVec2, ImVec2, float, float) {}
void drawCursor(ImDrawList*, ImVec2, float, float) {}

} // namespace vlm::ui
