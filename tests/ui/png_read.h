#pragma once
// Reads PNG files back, to check what the kit wrote.

#include <optional>
#include <string>
#include <vector>

namespace vlm::ui::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba; // rows top to bottom, four bytes a pixel
};

std::optional<Picture> readPng(const std::string& path);

// Empty when `picture` is `width` x `height`, fully opaque and shows more
// than a flat fill; otherwise what is wrong with it.
std::string pictureFault(const Picture& picture, int width, int height);

} // namespace vlm::ui::test
