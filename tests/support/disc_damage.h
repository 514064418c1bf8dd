#pragma once
// Copies of a disc image damaged as a failing drive, a patch or another
// mastering would leave them, with what the disc check says of each.

#include "launcher/disc/iso_image.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"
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

// The files of a disc that the damages touch.
struct DamagedFiles {
    std::size_t count;                // the files the disc holds
    std::string zeroed;               // one of more than five sectors
    std::uint64_t zeroedSectors;      // its size in sectors
    std::vector<std::string> changed; // several, in key order
    std::string folder;               // "DATA/"
    std::string renamed;              // a file in `folder`, as its record names it: "B.BIN"
    std::string renamedTo;            // a name no file of `folder` has
};

// The four kinds: three sectors of one file zeroed, one byte of several files
// changed, a file renamed (one missing, one extra), a byte of padding changed.
inline std::vector<DiscDamage> discDamages(const DamagedFiles& files) {
    const std::string of = std::to_string(files.count) + " files";
    return {
        {"three sectors of one file read as zeros",
         [files](const std::filesystem::path& image) {
             overwrite(image, (entryOf(image, files.zeroed).sector + 2) * kSector,
                       std::string(3 * kSector, '\0'));
         },
         "1 of " + of + " differs (" + files.zeroed +
             "); 3 of its sectors read as zeros. The drive may not have read them, or the file holds zeros "
             "there and was changed elsewhere: its digest cannot tell. Clean the disc and dump it again, "
             "slowly if your tool allows; if the same file differs again, this is likely a modified release.",
         {files.zeroed + " differs: 3 of its " + launcher::thousands(files.zeroedSectors) +
          " sectors read as zeros"}},
        {"a byte changed in several files",
         [files](const std::filesystem::path& image) {
             for (const std::string& path : files.changed) {
                 changeByte(image, entryOf(image, path).sector * kSector);
             }
         },
         std::to_string(files.changed.size()) +
             " files differ: this looks like a modified or different release of the game.",
         [&] {
             std::vector<std::string> lines;
             for (const std::string& path : files.changed) {
                 lines.push_back(path + " differs");
             }
             return lines;
         }()},
        {"a file removed and one added",
         [files](const std::filesystem::path& image) {
             renameRecord(image, files.renamed + ";1", files.renamedTo + ";1");
         },
         "1 file is missing and 1 is extra: this looks like a modified or different release of the game.",
         {files.folder + files.renamed + " is missing from the image",
          files.folder + files.renamedTo + " is in the image but not in the known-good dump"}},
        {"only the padding changed",
         [](const std::filesystem::path& image) { changeByte(image, std::filesystem::file_size(image) - 1); },
         "All " + of + " are intact; only the image around them differs from the known-good dump.",
         {}},
    };
}

// On the fixture disc "stages" (six files, DATA/MOVIE.PSS of 12 MiB).
inline std::vector<DiscDamage> stagesDamages() {
    return discDamages(
        {6, "DATA/MOVIE.PSS", 6144, {"DATA/A.BIN", "SLUS_990.17", "SYSTEM.CNF"}, "DATA/", "B.BIN", "C.BIN"});
}

} // namespace vlm::test
