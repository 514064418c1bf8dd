// Feeds arbitrary images to the disc reader: open, then find and read the
// files that it lists. The input is what follows the 32 KiB system area (which
// the reader never looks at), so that short inputs reach the descriptor.

#include "launcher/disc/iso_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::size_t kSystemArea = 16 * 2048;

// The input written out as an image file, removed when the fuzzer exits.
struct TempImage {
    std::string path =
        (std::filesystem::temp_directory_path() / ("vlm-iso-fuzz-" + std::to_string(getpid()) + ".iso"))
            .string();
    ~TempImage() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::string& imagePath() {
    static const TempImage image;
    return image.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(imagePath(), std::ios::binary | std::ios::trunc);
        const std::string systemArea(kSystemArea, '\0');
        out.write(systemArea.data(), static_cast<std::streamsize>(systemArea.size()));
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    vlm::launcher::IsoImage image;
    std::string error;
    if (!image.open(imagePath(), error)) {
        if (error.empty()) {
            std::abort(); // every failure must say why
        }
        return 0;
    }
    // Many records may name the same large extent; a budget keeps each run short.
    std::uint64_t budget = 16 * 1024 * 1024;
    for (const vlm::launcher::IsoEntry& entry : image.entries) {
        if (image.find(entry.path) == nullptr) {
            std::abort();
        }
        if (entry.directory || budget == 0) {
            continue;
        }
        std::string bytes;
        if (image.read(entry, bytes, error)) {
            if (bytes.size() != entry.size) {
                std::abort();
            }
            budget -= std::min<std::uint64_t>(budget, entry.size);
        } else if (bytes.size() > image.size) {
            std::abort(); // a damaged size must not become an allocation
        }
    }
    return 0;
}
