#pragma once
// What every page of the window shares: the heading it starts with, vertical
// gaps in font sizes, and the status colours beside the kit's palette.

#include "ui/palette.h"

namespace vlm::launcher {

inline constexpr ui::Rgb kStatusGreen{112, 222, 142}; // done, found, recognised
inline constexpr ui::Rgb kErrorRed{238, 96, 96};      // failures
inline constexpr ui::Rgb kWarningAmber = ui::kAmber;  // warnings, experimental notes

// The heading in a large font and, when `text` is not null, an introduction
// wrapped at the window's edge in muted text.
void title(const char* heading, const char* text);

// Vertical space of `fontSizes` times the current font size.
void gap(float fontSizes);

} // namespace vlm::launcher
