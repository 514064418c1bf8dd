#include "ui/png_file.h"

#include "ui/surface_ptr.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_version.h>
#include <vector>

#if !SDL_VERSION_ATLEAST(3, 4, 0) && defined(VLM_HAVE_LIBPNG)
#include <png.h>
#endif

namespace vlm::ui {

namespace {

bool fail(std::string& error, const std::string& path, const std::string& reason) {
    error = "Could not write " + path + ": " + reason;
    return false;
}

#if !SDL_VERSION_ATLEAST(3, 4, 0) && defined(VLM_HAVE_LIBPNG)

// libpng's simplified API encodes into memory without longjmp reaching our
// frames; SDL then writes the bytes, so the name is UTF-8 on every platform.
bool encode(SDL_Surface* rgba, std::vector<unsigned char>& bytes, std::string& reason) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rgba->w);
    image.height = static_cast<png_uint_32>(rgba->h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    const bool sized =
        png_image_write_to_memory(&image, nullptr, &size, 0, rgba->pixels, rgba->pitch, nullptr);
    if (sized) {
        bytes.resize(size);
    }
    if (!sized ||
        !png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba->pixels, rgba->pitch, nullptr)) {
        reason = image.message;
        png_image_free(&image);
        return false;
    }
    bytes.resize(size);
    return true;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& reason) {
    SDL_IOStream* file = SDL_IOFromFile(path.c_str(), "wb");
    if (file == nullptr) {
        reason = SDL_GetError();
        return false;
    }
    const bool written = SDL_WriteIO(file, bytes.data(), bytes.size()) == bytes.size();
    if (!written) {
        reason = SDL_GetError();
    }
    const bool closed = SDL_CloseIO(file);
    if (written && !closed) {
        reason = SDL_GetError();
    }
    if (written && closed) {
        return true;
    }
    // Leave no half-written picture behind.
    SDL_RemovePath(path.c_str());
    return false;
}

#endif

} // namespace

bool savePng(SDL_Surface* surface, const std::string& path, std::string& error) {
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) {
        return fail(error, path, "there is no picture to save");
    }
#if SDL_VERSION_ATLEAST(3, 4, 0)
    if (!SDL_SavePNG(surface, path.c_str())) {
        return fail(error, path, SDL_GetError());
    }
    return true;
#elif defined(VLM_HAVE_LIBPNG)
    SurfacePtr converted;
    SDL_Surface* rgba = surface;
    if (surface->format != SDL_PIXELFORMAT_RGBA32) {
        converted.reset(SDL_ConvertSurface(surface, SDL_PIXELFORMAT_RGBA32));
        if (!converted) {
            return fail(error, path, SDL_GetError());
        }
        rgba = converted.get();
    }
    std::string reason;
    std::vector<unsigned char> bytes;
    if (!SDL_LockSurface(rgba)) {
        return fail(error, path, SDL_GetError());
    }
    const bool encoded = encode(rgba, bytes, reason);
    SDL_UnlockSurface(rgba);
    if (!encoded || !writeFile(path, bytes, reason)) {
        return fail(error, path, reason);
    }
    return true;
#else
    return fail(error, path, "this build has no PNG writer (it needs SDL 3.4 or libpng)");
#endif
}

} // namespace vlm::ui
