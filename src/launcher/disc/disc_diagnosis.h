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

// Sectors of the image: [first, first + count).
struct SectorRun {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// A listed file whose bytes in the image are not the known-good ones.
struct DifferingFile {
    std::string path;
    std::uint64_t size = 0;        // in the image
    std::uint64_t knownSize = 0;   // in the known-good dump
    std::uint64_t zeroSectors = 0; // 2048-byte sectors of it in the image that hold only zero bytes
    // Sectors that repeat one other short run of bytes from end to end: the
    // marker some dumping tools write where the drive could not read.
    std::uint64_t patternSectors = 0;
    std::uint64_t cutSectors = 0;        // sectors of it that lie past the end of the image
    std::vector<SectorRun> filledRuns{}; // where its zero and marker sectors lie, in order
};

// What comparing an image's files with the known-good list found, paths in key order.
struct FileComparison {
    std::size_t listed = 0; // the files the hash file lists
    std::vector<DifferingFile> differing;
    std::vector<std::string> missing; // listed, not in the image
    std::vector<std::string> extra;   // in the image, not listed
    std::uint64_t shortBy = 0;        // bytes the image lacks against the known-good size
};

enum class DiscCause : std::uint8_t {
    Unknown,         // the hash file lists no files to compare
    ImageAround,     // every listed file is intact
    ReadErrors,      // a few runs of sectors, across files or of a marker, read as unreadable
    MaybeReadErrors, // as ReadErrors, but the zeros may be the files' own and the change elsewhere
    Incomplete,      // the image is short and files reach past its end
    Modified,        // files differ without a sign of read errors, or are missing or extra
};

// A short image whose files run past its end was cut off while it was dumped.
// Read errors leave the directory alone, so the sizes stay, and damage only a
// scratch's worth of runs of sectors (at most 20, or one per twentieth of the
// listed files), each run reading as zeros or a marker; many small files may
// share one run. Whole-file digests cannot tell zeros that a file holds of its
// own from zeros read in their place: unless a run crosses from one differing
// file into the next or holds a marker, the cause is only perhaps a read error.
// Anything else that differs is a modified disc.
DiscCause discCause(const FileComparison& comparison);

// "1 file", "1,204 files".
std::string fileCount(std::uint64_t count);

// The sentence that names the cause for the user; "" when it is Unknown.
std::string causeLine(const FileComparison& comparison);

// Why the image opened as no disc at all, when its size says it should be the
// known-good dump: its first sectors are damaged or missing. "" otherwise.
std::string unopenedCause(const std::string& openError, std::uint64_t imageSize, std::uint64_t knownSize);

// One line per file that is not as listed, for the build log.
std::vector<std::string> comparisonLog(const FileComparison& comparison);

} // namespace vlm::launcher
