#pragma once
// The kit's colours. Every window of the launcher and the game's menus draws
// with these, so a change of tone happens here once.

#include <imgui.h>

namespace vlm::ui {

// An opaque colour; the alpha is chosen where it is drawn.
struct Rgb {
    unsigned char r, g, b;
};

inline constexpr Rgb kInk{246, 247, 255};       // text, the cursor's face, icons on dark ground
inline constexpr Rgb kInkBorder{242, 243, 252}; // window and frame borders
inline constexpr Rgb kMuted{158, 168, 204};     // disabled and secondary text
inline constexpr Rgb kNight{9, 13, 36};         // window background
inline constexpr Rgb kPanel{12, 17, 46};        // popup and title backgrounds
inline constexpr Rgb kMenuBar{8, 11, 32};       // menu bar background
inline constexpr Rgb kGold{244, 203, 82};       // accent: selection, grabs, section titles
inline constexpr Rgb kLightGold{255, 224, 130}; // active slider grab
inline constexpr Rgb kBlue{110, 140, 255};      // hovered and pressed controls
inline constexpr Rgb kLinkBlue{118, 160, 255};  // text links
inline constexpr Rgb kShadow{0, 0, 8};          // drop-shadow rings
inline constexpr Rgb kEdge{0, 0, 12};           // dark outer edge of frames, the cursor's shadow
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kAmber{246, 182, 64};   // warnings, experimental notes and chips
inline constexpr Rgb kNavy{16, 20, 44};      // text and icons on a primary button
inline constexpr Rgb kPrimary{245, 204, 82}; // a primary button
inline constexpr Rgb kPrimaryHover{255, 219, 107};
inline constexpr Rgb kPrimaryPressed{255, 230, 140};
inline constexpr Rgb kKnobShadow{0, 0, 10};   // under a switch's knob and a key's face
inline constexpr Rgb kKnobOff{205, 210, 230}; // a switch's knob when off
inline constexpr Rgb kJewelRed{200, 40, 60};  // the crown's jewel, whatever the icon's colour

// Packs c with an alpha byte (0-255) the way draw lists take colours: red in the low byte.
constexpr ImU32 packed(Rgb c, int alpha = 255) {
    return IM_COL32(c.r, c.g, c.b, alpha);
}

// c with an alpha of 0-1, as style colours take it.
constexpr ImVec4 floats(Rgb c, float alpha = 1.0f) {
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha);
}

} // namespace vlm::ui
