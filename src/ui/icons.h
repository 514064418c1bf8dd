#pragma once
// Vector icons drawn with draw-list primitives: sharp at any scale, in any
// colour, with no icon font or image to ship.

#include <cstdint>
#include <imgui.h>

namespace vlm::ui {

// One byte, so tables of icons stay one byte an entry.
enum class Icon : std::uint8_t {
    Display,
    Sound,
    Mute,
    Gamepad,
    Sliders,
    Crown,
    Camera,
    Pause,
    Play,
    Keyboard,
    Info,
    Chart,
    Close,
    Folder,
    ExternalLink,
    FastForward,
    Check,
    Warning,
    Refresh,
    Disc,
    Wrench,
    Gear,
    Copy,
    Count, // not an icon
};

inline constexpr int kIconCount = static_cast<int>(Icon::Count);

// Draws `which` filling the square of side `size` around `centre` (screen
// pixels). A value that names no icon draws nothing. The crown's jewel is
// always red; everything else takes `colour`, alpha included.
void drawIcon(ImDrawList* list, Icon which, ImVec2 centre, float size, ImU32 colour);

// Places an icon as a layout item of (size, size) at the cursor; the item is
// reserved even for a value that names no icon.
void icon(Icon which, float size, ImU32 colour);

} // namespace vlm::ui
