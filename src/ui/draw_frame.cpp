#include "ui/draw_frame.h"

#include <imgui.h>
#include <imgui_impl_sdlgpu3.h>

namespace vlm::ui {

void recordFrame(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* target, ImDrawData* drawData) {
    // Vertex and texture uploads are copy passes: they go before the render pass.
    ImGui_ImplSDLGPU3_PrepareDrawData(drawData, commands);
    SDL_GPUColorTargetInfo colour{};
    colour.texture = target;
    colour.clear_color = SDL_FColor{0.03f, 0.04f, 0.12f, 1.0f};
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &colour, 1, nullptr)) {
        ImGui_ImplSDLGPU3_RenderDrawData(drawData, commands, pass);
        SDL_EndGPURenderPass(pass);
    }
}

} // namespace vlm::ui
