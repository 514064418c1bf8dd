// Writes the program's crown icon as a PNG file, for the desktop entry:
//   vlm_crown_png SIDE FILE
#include "gfx/window_icon.h"
#include "ui/png_file.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) <= 0) {
        std::fputs("usage: vlm_crown_png SIDE FILE\n", stderr);
        return 2;
    }
    SDL_Surface* icon = vlm::gfx::createCrownIcon(std::atoi(argv[1]));
    if (icon == nullptr) {
        std::fprintf(stderr, "cannot make the icon: %s\n", SDL_GetError());
        return 1;
    }
    std::string error;
    const bool saved = vlm::ui::savePng(icon, argv[2], error);
    SDL_DestroySurface(icon);
    if (!saved) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
