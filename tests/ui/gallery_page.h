#pragma once
// One page showing every icon at three sizes and every widget of the kit in
// its states; the gallery program renders it, the benchmark times it.

#include <imgui.h>

namespace vlm::ui::test {

inline constexpr int kGalleryWidth = 1280;
inline constexpr int kGalleryHeight = 900;

// What the widgets on the page hold between frames.
struct GalleryState {
    int quality = 1;
    int mode = 0;
    int outOfRange = 7;
    bool vsync = true;
    bool subtitles = false;
};

// Draws the page between NewFrame and Render. Returns the point over which
// a mouse shows the hovered state of a navigation entry.
ImVec2 drawGallery(GalleryState& state);

} // namespace vlm::ui::test
