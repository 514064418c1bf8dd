#include "ui/png_file.h"

namespace vlm::ui {

bool savePng(SDL_Surface*, const std::string& path, std::string& error) {
    error = "Could not write " + path + ": not written yet.";
    return false;
}

} // namespace vlm::ui
