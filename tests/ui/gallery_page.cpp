#include "gallery_page.h"

#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace vlm::ui::test {

namespace {

constexpr ImGuiWindowFlags kFixed =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse;

bool placeWindow(const char* name, ImVec2 at, ImVec2 size) {
    ImGui::SetNextWindowPos(at);
    ImGui::SetNextWindowSize(size);
    return beginWindow(name, nullptr, kFixed);
}

void drawIcons() {
    if (placeWindow("Icons", ImVec2(24, 20), ImVec2(1232, 156))) {
        const ImU32 colours[] = {packed(kInk), packed(kGold), packed(kMuted)};
        const float sizes[] = {14, 22, 38};
        for (int row = 0; row < 3; ++row) {
            for (int value = 0; value < kIconCount; ++value) {
                if (value > 0) {
                    ImGui::SameLine(0, 52 - sizes[row]);
                }
                icon(static_cast<Icon>(value), sizes[row], colours[row]);
            }
        }
    }
    ImGui::End();
}

void drawControls(GalleryState& state) {
    if (placeWindow("Widgets", ImVec2(24, 204), ImVec2(600, 676))) {
        const char* const qualities[] = {"Low", "Medium", "High"};
        const char* const modes[] = {"Window", "Borderless", "Fullscreen"};
        const bool noFullscreen[] = {true, true, false};
        sectionHeader("Segmented choice");
        segmented("quality", &state.quality, qualities, 3);
        segmented("mode", &state.mode, modes, 3, noFullscreen);
        segmented("none", &state.outOfRange, qualities, 3);
        segmented("empty", &state.quality, qualities, 0);

        sectionHeader("Settings");
        if (beginSettings("settings")) {
            settingRow("Resolution", "How many pixels the game draws.");
            segmented("resolution", &state.quality, qualities, 3);
            settingRow("Vertical sync", nullptr, "Restart");
            toggle("##vsync", &state.vsync);
            settingRow("Subtitles", "Shown under the speaker's portrait.", "New");
            toggle("##subtitles", &state.subtitles);
            endSettings();
        }

        sectionHeader("Chips");
        chip("Found", IM_COL32(110, 210, 140, 255));
        ImGui::SameLine();
        chip("Optional", IM_COL32(246, 182, 64, 255));
        ImGui::SameLine();
        chip("Missing", IM_COL32(240, 90, 90, 255));
        ImGui::SameLine();
        chip("Faded", IM_COL32(110, 140, 255, 110));

        sectionHeader("Buttons");
        iconButton("Start building", Icon::Play, true);
        ImGui::SameLine();
        iconButton("Browse", Icon::Folder, false);
        ImGui::SameLine();
        ImGui::BeginDisabled();
        iconButton("Copy", Icon::Copy, false);
        ImGui::EndDisabled();
        mutedText("Muted text: %d of %d tools found.", 5, 7);
    }
    ImGui::End();
}

ImVec2 drawNavigation() {
    ImVec2 hover{};
    if (placeWindow("Pages", ImVec2(652, 204), ImVec2(280, 330))) {
        const struct {
            const char* label;
            Icon which;
        } pages[] = {{"Disc", Icon::Disc},
                     {"Tools", Icon::Wrench},
                     {"Options", Icon::Sliders},
                     {"Build", Icon::Gear},
                     {"Play", Icon::Play}};
        for (const auto& page : pages) {
            navItem(page.label, page.which, page.which == Icon::Disc);
            if (page.which == Icon::Wrench) {
                hover = ImGui::GetItemRectMax();
                hover.x -= 20;
                hover.y -= 10;
            }
        }
    }
    ImGui::End();
    return hover;
}

void drawMenu(GalleryState& state) {
    if (placeWindow("Menu", ImVec2(960, 204), ImVec2(296, 330))) {
        if (ImGui::GetFrameCount() == 1) {
            ImGui::SetKeyboardFocusHere();
        }
        menuItem("Resume", "Esc");
        menuItem("Save state", "F5");
        menuItem("Show frame rate", nullptr, true);
        menuItem("Load state", "F9", false, false);
        if (beginSubmenu("Video")) {
            menuItem("Sharp");
            ImGui::EndMenu();
        }
        ImGui::Spacing();
        keycap("Esc");
        ImGui::SameLine();
        keycap("F1");
        ImGui::SameLine();
        keycap("Space");
        ImGui::SameLine();
        keycap("A");
        toggle("##menu-vsync", &state.vsync);
        ImGui::SameLine();
        toggle("##menu-subtitles", &state.subtitles);
    }
    ImGui::End();
}

// Chrome drawn straight into the background: a framed panel with its shadow
// and the selection cursor.
void drawChrome() {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 min(676, 580);
    const ImVec2 max(1232, 856);
    const auto at = [&](float x, float y) {
        return ImVec2(min.x + x, min.y + y);
    };
    list->AddRectFilled(min, max, packed(kPanel, 248), 12);
    drawShadow(list, min, max, 12, 1);
    drawFrame(list, min, max, 12, 1);
    drawCursor(list, at(60, 90), 24, 1);
    drawCursor(list, at(60, 180), 24, 0.5f);
    // Square inner corners below a rounding of 4; a faded frame.
    drawFrame(list, at(110, 40), at(320, 236), 3, 1);
    drawFrame(list, at(350, 40), at(520, 236), 10, 0.4f);
}

} // namespace

ImVec2 drawGallery(GalleryState& state) {
    drawChrome();
    drawIcons();
    drawControls(state);
    const ImVec2 hover = drawNavigation();
    drawMenu(state);
    return hover;
}

} // namespace vlm::ui::test
