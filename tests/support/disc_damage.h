#pragma once
// Copies of a disc image damaged as a failing drive, a patch or another
// mastering would leave them, with what the disc check says of each.

#include "launcher/iso_image.h"
#include "launcher/paths.h"
#include "support/test_support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vlm::test {

inline constexpr std::uint64_t kSector = 2048;

// Where the image keeps the file `path`; an empty entry when it does not.
inline launcher::IsoEntry entryOf(const std::filesystem::path& image, const std::string& path) {
    launcher::IsoImage iso;
    std::string error;
    const launcher::IsoEntry* entry = iso.open(launcher::pathUtf8(image), error) ? iso.find(path) : nullptr;
    return entry != nullptr ? *entry : launcher::IsoEntry{};
}

inline void overwrite(const std::filesystem::path& file, std::uint64_t offset, const std::string& bytes) {
    std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
    stream.seekp(static_cast<std::streamoff>(offset));
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void changeByte(const std::filesystem::path& file, std::uint64_t offset) {
    std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
    stream.seekg(static_cast<std::streamoff>(offset));
    const char old = static_cast<char>(stream.get());
    stream.seekp(static_cast<std::streamoff>(offset));
    stream.put(static_cast<char>(old ^ 0x20));
}

// Renames a file in the image's directory (`from` and `to` as the record stores
// them, "B.BIN;1"), its data staying where it is: one file gone, one added.
inline void renameRecord(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    overwrite(file, readFile(file).find(from), to);
}

inline constexpr const char* kMismatch =
    "The disc image does not match the known-good dump. It may be damaged: dump the disc again and retry.";

// One damage of the same size as the image, the cause line the check gives it
// and the lines that the log lists between the comparison's start and that line.
struct DiscDamage {
    const char* what;
    std::function<void(const std::filesystem::path& image)> apply;
    std::string cause;
    std::vector<std::string> logged;
};

// The four kinds, on the fixture disc "stages" (six files, DATA/MOVIE.PSS of 12 MiB).
inline std::vector<DiscDamage> stagesDamages() {
    return {
        {"three sectors of one file read as zeros",
         [](const std::filesystem::path& image) {
             overwrite(image, (entryOf(image, "DATA/MOVIE.PSS").sector + 2) * kSector,
                       std::string(3 * kSector, '\0'));
         },
         "1 of 6 files differs (DATA/MOVIE.PSS); 3 of its sectors read as zeros: the drive likely could not "
         "read them. Clean the disc and dump it again, slowly if your tool allows.",
         {"DATA/MOVIE.PSS differs: 3 of its 6,144 sectors read as zeros"}},
        {"a byte changed in several files",
         [](const std::filesystem::path& image) {
             for (const char* path : {"SYSTEM.CNF", "DATA/A.BIN", "SLUS_990.17"}) {
                 changeByte(image, entryOf(image, path).sector * kSector);
             }
         },
         "3 files differ: this looks like a modified or different release of the game.",
         {"DATA/A.BIN differs", "SLUS_990.17 differs", "SYSTEM.CNF differs"}},
        {"a file removed and one added",
         [](const std::filesystem::path& image) { renameRecord(image, "B.BIN;1", "C.BIN;1"); },
         "1 file is missing and 1 is extra: this looks like a modified or different release of the game.",
         {"DATA/B.BIN is missing from the image",
          "DATA/C.BIN is in the image but not in the known-good dump"}},
        {"only the padding changed",
         [](const std::filesystem::path& image) { changeByte(image, std::filesystem::file_size(image) - 1); },
         "All 6 files are intact; only the image around them differs from the known-good dump.",
         {}},
    };
}

} // namespace vlm::test
