#pragma once
// Rendering into a texture instead of a window, and reading the picture back:
// page renders and the kit's gallery draw this way.

#include "ui/surface_ptr.h"

#include <SDL3/SDL_gpu.h>
#include <string>

namespace vlm::ui {

// The colour format of off-screen targets; the renderer must draw in it.
inline constexpr SDL_GPUTextureFormat kOffscreenFormat = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;

// A 2D texture of width x height in kOffscreenFormat that can be drawn into
// and sampled. Null with `error` set when the device cannot make one; the
// caller releases it with SDL_ReleaseGPUTexture.
SDL_GPUTexture* createOffscreenTarget(SDL_GPUDevice* device, Uint32 width, Uint32 height, std::string& error);

// Copies a target made by createOffscreenTarget into a new RGBA32 surface,
// alpha forced to 255, after the GPU has finished with it (this waits).
// Null with `error` set when the read-back cannot be set up or fails: no
// picture is ever made of memory the GPU did not write.
SurfacePtr downloadTarget(SDL_GPUDevice* device, SDL_GPUTexture* target, Uint32 width, Uint32 height,
                          std::string& error);

} // namespace vlm::ui
