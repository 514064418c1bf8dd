#include "ui/offscreen_target.h"

#include <SDL3/SDL_error.h>
#include <cstdint>
#include <cstring>

namespace vlm::ui {

namespace {

constexpr Uint32 kBytesPerPixel = 4;

bool fail(std::string& error, const char* reason) {
    error = std::string("Could not read back the off-screen picture: ") + reason;
    return false;
}

// The transfer buffer lives until the read-back is done, whichever way it ends.
class TransferBuffer {
public:
    TransferBuffer(SDL_GPUDevice* device, Uint32 size) : device_(device) {
        SDL_GPUTransferBufferCreateInfo info{};
        info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
        info.size = size;
        buffer_ = SDL_CreateGPUTransferBuffer(device, &info);
    }
    ~TransferBuffer() {
        if (buffer_ != nullptr) {
            SDL_ReleaseGPUTransferBuffer(device_, buffer_);
        }
    }
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    SDL_GPUTransferBuffer* get() const { return buffer_; }

private:
    SDL_GPUDevice* device_;
    SDL_GPUTransferBuffer* buffer_ = nullptr;
};

// Records the copy of the whole texture into `buffer` and waits until the GPU
// has done it.
bool copyToBuffer(SDL_GPUDevice* device, SDL_GPUTexture* target, Uint32 width, Uint32 height,
                  SDL_GPUTransferBuffer* buffer, std::string& error) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    if (commands == nullptr) {
        return fail(error, SDL_GetError());
    }
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(commands);
    if (pass == nullptr) {
        const std::string reason = SDL_GetError();
        SDL_CancelGPUCommandBuffer(commands);
        return fail(error, reason.c_str());
    }
    SDL_GPUTextureRegion region{};
    region.texture = target;
    region.w = width;
    region.h = height;
    region.d = 1;
    SDL_GPUTextureTransferInfo destination{};
    destination.transfer_buffer = buffer;
    destination.pixels_per_row = width;
    destination.rows_per_layer = height;
    SDL_DownloadFromGPUTexture(pass, &region, &destination);
    SDL_EndGPUCopyPass(pass);

    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    if (fence == nullptr) {
        return fail(error, SDL_GetError());
    }
    const bool done = SDL_WaitForGPUFences(device, true, &fence, 1);
    if (!done) {
        fail(error, SDL_GetError());
    }
    SDL_ReleaseGPUFence(device, fence);
    return done;
}

} // namespace

SDL_GPUTexture* createOffscreenTarget(SDL_GPUDevice* device, Uint32 width, Uint32 height,
                                      std::string& error) {
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = kOffscreenFormat;
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    info.width = width;
    info.height = height;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    SDL_GPUTexture* texture = SDL_CreateGPUTexture(device, &info);
    if (texture == nullptr) {
        error = std::string("Could not create the off-screen picture: ") + SDL_GetError();
    }
    return texture;
}

SurfacePtr downloadTarget(SDL_GPUDevice* device, SDL_GPUTexture* target, Uint32 width, Uint32 height,
                          std::string& error) {
    const std::uint64_t rowBytes = std::uint64_t{width} * kBytesPerPixel;
    const std::uint64_t size = rowBytes * height;
    if (device == nullptr || target == nullptr || size == 0 || size > SDL_MAX_UINT32) {
        fail(error, "there is no picture of that size to read");
        return nullptr;
    }
    TransferBuffer buffer(device, static_cast<Uint32>(size));
    if (buffer.get() == nullptr) {
        fail(error, SDL_GetError());
        return nullptr;
    }
    if (!copyToBuffer(device, target, width, height, buffer.get(), error)) {
        return nullptr;
    }
    SurfacePtr surface(
        SDL_CreateSurface(static_cast<int>(width), static_cast<int>(height), SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        fail(error, SDL_GetError());
        return nullptr;
    }
    const auto* pixels =
        static_cast<const unsigned char*>(SDL_MapGPUTransferBuffer(device, buffer.get(), false));
    if (pixels == nullptr) {
        fail(error, SDL_GetError());
        return nullptr;
    }
    for (Uint32 y = 0; y < height; ++y) {
        auto* row = static_cast<unsigned char*>(surface->pixels) +
                    std::size_t{y} * static_cast<std::size_t>(surface->pitch);
        std::memcpy(row, pixels + y * rowBytes, rowBytes);
        // The target's alpha is what blending left, not how the picture should look.
        for (std::uint64_t alpha = 3; alpha < rowBytes; alpha += kBytesPerPixel) {
            row[alpha] = 255;
        }
    }
    SDL_UnmapGPUTransferBuffer(device, buffer.get());
    return surface;
}

} // namespace vlm::ui
