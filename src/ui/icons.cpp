#include "ui/icons.h"

namespace vlm::ui {

void drawIcon(ImDrawList*, Icon, ImVec2, float, ImU32) {}
void icon(Icon, float size, ImU32) {
    ImGui::Dummy(ImVec2(size, size));
}

} // namespace vlm::ui
