#pragma once
// Recording Dear ImGui's finished frame on the GPU: the window and the
// off-screen renders draw the same way.

#include <SDL3/SDL_gpu.h>

struct ImDrawData;

namespace vlm::ui {

// Uploads `drawData` and draws it into `target`, cleared to the kit's
// background first. The caller submits `commands`.
void recordFrame(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* target, ImDrawData* drawData);

} // namespace vlm::ui
