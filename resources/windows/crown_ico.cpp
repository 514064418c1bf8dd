// Writes the program's crown icon as a Windows icon file, for the exe's resources:
//   vlm_crown_ico FILE
// Each size is an uncompressed 32-bit image with its alpha, which every
// Windows since XP reads; the shell picks the size it shows.
#include "gfx/window_icon.h"

#include <SDL3/SDL.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::array<int, 5> kSides = {16, 24, 32, 48, 256};
constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kInfoHeaderBytes = 40;

void put16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 0xff));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xff));
}

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// One image: the info header with twice the height (colour and mask), the
// colour rows bottom up in BGRA, then an all-clear mask of 1 bit a pixel.
bool appendImage(std::vector<unsigned char>& out, int side) {
    SDL_Surface* icon = vlm::gfx::createCrownIcon(side);
    if (icon == nullptr) {
        return false;
    }
    const auto n = static_cast<std::uint32_t>(side);
    const std::uint32_t maskRow = (n + 31) / 32 * 4;
    put32(out, kInfoHeaderBytes);
    put32(out, n);
    put32(out, 2 * n);
    put16(out, 1);  // planes
    put16(out, 32); // bits a pixel
    put32(out, 0);  // uncompressed
    put32(out, n * n * 4 + maskRow * n);
    for (int field = 0; field < 4; ++field) {
        put32(out, 0); // resolution and palette: unused
    }
    SDL_LockSurface(icon);
    for (int y = side - 1; y >= 0; --y) {
        const auto* row =
            static_cast<const unsigned char*>(icon->pixels) + static_cast<std::ptrdiff_t>(y) * icon->pitch;
        for (int x = 0; x < side; ++x) {
            const unsigned char* rgba = row + static_cast<std::ptrdiff_t>(x) * 4;
            out.insert(out.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
        }
    }
    SDL_UnlockSurface(icon);
    SDL_DestroySurface(icon);
    out.insert(out.end(), static_cast<std::size_t>(maskRow) * n, 0);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vlm_crown_ico FILE\n", stderr);
        return 2;
    }
    std::vector<std::vector<unsigned char>> images;
    for (const int side : kSides) {
        images.emplace_back();
        if (!appendImage(images.back(), side)) {
            std::fprintf(stderr, "cannot make the icon: %s\n", SDL_GetError());
            return 1;
        }
    }
    std::vector<unsigned char> file;
    put16(file, 0);
    put16(file, 1); // an icon, not a cursor
    put16(file, kSides.size());
    auto offset = static_cast<std::uint32_t>(kDirectoryBytes + kEntryBytes * kSides.size());
    for (std::size_t i = 0; i < kSides.size(); ++i) {
        const auto side = static_cast<unsigned char>(kSides[i] >= 256 ? 0 : kSides[i]); // 0 means 256
        file.insert(file.end(), {side, side, 0, 0});
        put16(file, 1);
        put16(file, 32);
        put32(file, static_cast<std::uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::vector<unsigned char>& image : images) {
        file.insert(file.end(), image.begin(), image.end());
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    const bool written = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out != nullptr && std::fclose(out) != 0) {
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
