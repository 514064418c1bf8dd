#include "gfx/window_icon.h"

namespace vlm::gfx {

void setWindowIcon(SDL_Window*) {}

} // namespace vlm::gfx
