#include "png_read.h"
#include "support/test_support.h"
#include "ui/offscreen_target.h"
#include "ui/png_file.h"

#include <SDL3/SDL_pixels.h>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace vlm::ui {
namespace {

// Distinct bytes in every channel, alpha included, so a swapped channel or a
// lost row shows.
SurfacePtr sample(SDL_PixelFormat format) {
    SurfacePtr surface(SDL_CreateSurface(3, 2, format));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const Uint8 v = static_cast<Uint8>(40 * (y * 3 + x));
            SDL_WriteSurfacePixel(surface.get(), x, y, v, static_cast<Uint8>(v + 1),
                                  static_cast<Uint8>(v + 2), static_cast<Uint8>(255 - v));
        }
    }
    return surface;
}

TEST(SavePng, WritesThePixelsOfAnyFormatAndReplacesAnOldFile) {
    struct Case {
        SDL_PixelFormat format;
        bool keepsAlpha;
    };
    const vlm::test::TempDir dir;
    for (const Case& c : {Case{SDL_PIXELFORMAT_RGBA32, true}, Case{SDL_PIXELFORMAT_BGRA32, true},
                          Case{SDL_PIXELFORMAT_XRGB8888, false}}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(c.format));
        const std::string path = (dir.path() / "picture.png").string();
        std::string error;
        ASSERT_TRUE(savePng(sample(c.format).get(), path, error)) << error;
        const auto picture = test::readPng(path);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, 3);
        ASSERT_EQ(picture->height, 2);
        for (int i = 0; i < 6; ++i) {
            const int v = 40 * i;
            EXPECT_EQ(picture->rgba[4 * i], v) << i;
            EXPECT_EQ(picture->rgba[4 * i + 1], v + 1) << i;
            EXPECT_EQ(picture->rgba[4 * i + 2], v + 2) << i;
            EXPECT_EQ(picture->rgba[4 * i + 3], c.keepsAlpha ? 255 - v : 255) << i;
        }
    }
}

TEST(SavePng, FailsWithASentenceNamingTheFile) {
    const vlm::test::TempDir dir;
    const std::string missingFolder = (dir.path() / "missing" / "picture.png").string();
    const std::string folder = dir.path().string();
    struct Case {
        const char* what;
        SDL_Surface* surface;
        std::string path;
    };
    const SurfacePtr picture = sample(SDL_PIXELFORMAT_RGBA32);
    for (const Case& c :
         {Case{"no folder", picture.get(), missingFolder}, Case{"a folder", picture.get(), folder},
          Case{"no picture", nullptr, missingFolder}}) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(savePng(c.surface, c.path, error));
        EXPECT_EQ(error.rfind("Could not write " + c.path + ": ", 0), 0u) << error;
        EXPECT_GT(error.size(), ("Could not write " + c.path + ": ").size());
    }
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
}

TEST(OffscreenTarget, AReadBackThatCannotBeSetUpIsAnError) {
    std::string error;
    EXPECT_FALSE(downloadTarget(nullptr, nullptr, 4, 4, error));
    EXPECT_EQ(error.rfind("Could not read back the off-screen picture: ", 0), 0u) << error;
    error.clear();
    EXPECT_EQ(createOffscreenTarget(nullptr, 4, 4, error), nullptr);
    EXPECT_EQ(error.rfind("Could not create the off-screen picture: ", 0), 0u) << error;
}

} // namespace
} // namespace vlm::ui
