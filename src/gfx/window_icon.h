#pragma once
// The main window's icon.

#include <SDL3/SDL_surface.h>
#include <SDL3/SDL_video.h>

namespace vlm::gfx {

// Gives `window` the program's crown icon where the platform takes one from
// the program (not on macOS, where the bundle's icon is used). Nothing depends
// on it: when the icon cannot be set the window simply keeps the default.
void setWindowIcon(SDL_Window* window);

// The crown on its tile as a `side` x `side` RGBA surface (the caller destroys
// it), or null when SDL cannot make one. Also drawn into the desktop icon file.
SDL_Surface* createCrownIcon(int side);

} // namespace vlm::gfx
