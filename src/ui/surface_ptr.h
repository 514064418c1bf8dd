#pragma once
// An SDL surface that destroys itself.

#include <SDL3/SDL_surface.h>
#include <memory>

namespace vlm::ui {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_DestroySurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

} // namespace vlm::ui
