#include "launcher/window/page_title.h"

#include "launcher/window/page_parts.h"

#include <imgui.h>

namespace vlm::launcher {

void title(const char* heading, const char* text) {
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 1.55f);
    ImGui::TextUnformatted(heading);
    ImGui::PopFont();
    if (text != nullptr) {
        wrappedText(text, ui::packed(ui::kMuted));
    }
    gap(0.6f);
}

void gap(float fontSizes) {
    ImGui::Dummy(ImVec2(0.0f, fontSizes * ImGui::GetFontSize()));
}

} // namespace vlm::launcher
