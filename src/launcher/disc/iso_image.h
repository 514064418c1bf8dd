#pragma once
// Reads a PlayStation 2 disc image (plain ISO 9660, 2048-byte sectors) in place:
// lists its tree, reads a small file, extracts everything into a folder.

#include "launcher/foundation/progress.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::launcher {

class ImageFile;

// What open says of a file that has no ISO 9660 volume descriptor.
inline constexpr const char* kNotAnIsoImage = "This is not an ISO disc image.";

// One file or folder of an image. `path` joins the folder names with "/" and
// has no leading "/" ("SYSTEM.CNF", "DATA/MOVIE.PSS"); the case is the disc's.
struct IsoEntry {
    std::string path;
    std::uint32_t sector = 0; // first logical block; byte offset = sector * 2048
    std::uint64_t size = 0;
    bool directory = false;
};

// Names become paths below the extraction folder, so none may climb out of it:
// not empty, "." or "..", and no "/", "\\", ":" or null byte.
bool isEntryName(std::string_view name);

// An opened disc image. It keeps no file open between calls: every operation
// opens its own stream (unless handed one), so two objects on the same file may
// be used on two threads at once. One object belongs to one thread at a time.
class IsoImage {
public:
    std::string path; // UTF-8
    std::string volume;
    std::uint64_t size = 0; // of the image file when it was opened
    // Depth first, pre-order: a folder before its contents, records in disc order.
    std::vector<IsoEntry> entries;

    // Replaces the contents with the image at `imagePath`. After a failure
    // `entries` holds what was found before it and must not be used. A folder
    // sector that starts without a record, or a folder whose list does not open
    // with its "." and ".." records, fails as a sector the drive could not read.
    bool open(const std::string& imagePath, std::string& error);
    // The same from a file the caller opened, which is read here and not reopened.
    bool open(ImageFile& file, const std::string& imagePath, std::string& error);

    // The first entry whose path equals `wanted` ignoring ASCII case, or null.
    const IsoEntry* find(const std::string& wanted) const;

    // Fills `out` with exactly the entry's bytes. Meant for small files.
    bool read(const IsoEntry& entry, std::string& out, std::string& error) const;

    // Writes every folder and file below `destination`, overwriting what is
    // there. `progress` (may be empty) gets the bytes written after every chunk
    // of at most 4 MiB. After a failure the destination keeps what was written.
    // On POSIX systems no link below `destination` is followed: a link or file
    // in the place of one of the disc's folders or files is replaced.
    bool extract(const std::filesystem::path& destination, const ProgressCallback& progress,
                 std::string& error) const;
    // The same from `file`, the image this object was opened from.
    bool extract(ImageFile& file, const std::filesystem::path& destination, const ProgressCallback& progress,
                 std::string& error) const;

    // The sizes of all the files, added up: what an extraction writes.
    std::uint64_t fileBytes() const;
};

} // namespace vlm::launcher
