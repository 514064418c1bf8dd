#pragma once
// The main window's icon.

#include <SDL3/SDL_video.h>

namespace vlm::gfx {

// Gives `window` the program's crown icon where the platform takes one from
// the program (not on macOS, where the bundle's icon is used). Nothing depends
// on it: when the icon cannot be set the window simply keeps the default.
void setWindowIcon(SDL_Window* window);

} // namespace vlm::gfx
