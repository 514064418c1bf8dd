#include "ui/offscreen_target.h"

namespace vlm::ui {

SDL_GPUTexture* createOffscreenTarget(SDL_GPUDevice*, Uint32, Uint32, std::string& error) {
    error = "not written yet";
    return nullptr;
}
SurfacePtr downloadTarget(SDL_GPUDevice*, SDL_GPUTexture*, Uint32, Uint32, std::string& error) {
    error = "not written yet";
    return nullptr;
}

} // namespace vlm::ui
