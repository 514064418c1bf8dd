#pragma once
// Why an image that failed the disc check is not the known-good dump, told from
// a comparison of its files with the hash file's list: the drive could not read
// some sectors, it is a modified or another release, or every file is intact
// and only the image around them differs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vlm::launcher {

inline constexpr std::uint64_t kSectorBytes = 2048;

// A listed file whose bytes in the image are not the known-good ones.
struct DifferingFile {
    std::string path;
    std::uint64_t size = 0;        // in the image
    std::uint64_t knownSize = 0;   // in the known-good dump
    std::uint64_t zeroSectors = 0; // 2048-byte sectors of it in the image that hold only zero bytes
    // Sectors that repeat one other short run of bytes from end to end: the
    // marker some dumping tools write where the drive could not read.
    std::uint64_t patternSectors = 0;
};

// What comparing an image's files with the known-good list found, paths in key order.
struct FileComparison {
    std::size_t listed = 0; // the files the hash file lists
    std::vector<DifferingFile> differing;
    std::vector<std::string> missing; // listed, not in the image
    std::vector<std::string> extra;   // in the image, not listed
};

enum class DiscCause : std::uint8_t {
    Unknown,     // the hash file lists no files to compare
    ImageAround, // every listed file is intact
    ReadErrors,  // a few files differ in place, with sectors of zeros
    Modified,    // files differ without a sign of read errors, or are missing or extra
};

// Read errors leave the directory alone, so the sizes stay, and only a scratch's
// worth of files (at most 20, or a twentieth of them) changes, each with sectors
// that read as zeros. Anything else that differs is a modified disc.
DiscCause discCause(const FileComparison& comparison);

// "1 file", "1,204 files".
std::string fileCount(std::uint64_t count);

// The sentence that names the cause for the user; "" when it is Unknown.
std::string causeLine(const FileComparison& comparison);

// One line per file that is not as listed, for the build log.
std::vector<std::string> comparisonLog(const FileComparison& comparison);

} // namespace vlm::launcher
