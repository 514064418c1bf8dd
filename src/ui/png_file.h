#pragma once
// PNG files of rendered images, for page renders and the kit's gallery.

#include <SDL3/SDL_surface.h>
#include <string>

namespace vlm::ui {

// Writes `surface` (RGBA32; other formats are converted first) to the PNG file
// named by `path` in UTF-8, replacing it. False with `error` set to a sentence
// naming the file when it cannot be written, or when this build has no PNG
// writer.
bool savePng(SDL_Surface* surface, const std::string& path, std::string& error);

} // namespace vlm::ui
