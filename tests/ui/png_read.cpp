/*
 * Decodes a PNG into RGBA bytes through libpng's simplified API, then judges whether those bytes
 * look like a drawn page: size first, then opacity, then the number of distinct colours.
 */
#include "png_read.h"

#include <png.h>
#include <set>

namespace vlm::ui::test {

std::optional<Picture> readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return std::nullopt;
    }
    // Set between the two calls because it fixes both the buffer size below and the conversion:
    // files without alpha also arrive as four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

std::string pictureFault(const Picture& picture, int width, int height) {
    if (picture.width != width || picture.height != height) {
        return "it is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", not " +
               std::to_string(width) + " x " + std::to_string(height);
    }
    std::set<unsigned> colours;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        if (picture.rgba[i + 3] != 255) {
            return "pixel " + std::to_string(i / 4) + " is not opaque";
        }
        // Alpha is known to be 255 here, so three bytes identify a colour: 1, 2, 3 pack to
        // 0x030201.
        colours.insert(picture.rgba[i] | picture.rgba[i + 1] << 8 | picture.rgba[i + 2] << 16);
    }
    // Text, icons and shadows blend into hundreds of shades; a blank or
    // cleared target has one or two.
    if (colours.size() < 100) {
        return "it shows only " + std::to_string(colours.size()) + " colours";
    }
    return {};
}

} // namespace vlm::ui::test
