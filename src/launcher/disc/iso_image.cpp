#include "launcher/disc/iso_image.h"

#include "base/text.h"
#include "launcher/disc/extraction_tree.h"
#include "launcher/disc/iso_file.h"
#include "launcher/foundation/paths.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSectorSize = 2048;
constexpr std::uint64_t kDescriptorOffset = 16 * kSectorSize;
constexpr int kMaxDepth = 32;
constexpr std::size_t kMinRecordLength = 34;
constexpr std::size_t kNameOffset = 33;
constexpr unsigned char kFolderFlag = 0x02;
constexpr unsigned char kMultiExtentFlag = 0x80;
// Progress and cancel come once per chunk.
constexpr std::size_t kCopyChunk = 4194304;
// Where the data goes through our own buffer, a buffer that fits the processor's
// cache copies several times faster than a chunk-sized one (measured: 0.9 s
// against 2.7 s for 2 GiB).
constexpr std::size_t kCopyBuffer = 262144;
// The copy buffer starts on a page: the kernel fills a buffer that starts 16
// bytes into a page (as a plain allocation does) at half the speed. The kernel's
// own copy is used only for data that starts on a page: half-page offsets (files
// at odd sectors) make it slower than the buffer.
constexpr std::size_t kPageSize = 4096;
constexpr std::align_val_t kPageAlignment{kPageSize};
// Folder data is parsed through a window this big, so a damaged length field
// cannot make the walk allocate gigabytes.
constexpr std::size_t kFolderWindow = 16 * kSectorSize;

constexpr const char* kUnreadable = "The file cannot be read: ";
constexpr const char* kTooSmall = "This file is too small to be a disc image.";
constexpr const char* kDamaged = "The disc image's directory tree is damaged.";
constexpr const char* kMultiExtent =
    "The disc image uses multi-extent files, which this launcher does not read.";
constexpr const char* kEndsEarly = "The disc image ends early; it may be incomplete.";

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A folder whose list of files the drive did not read; `prefix` is its path and "/".
std::string unreadableFolder(const std::string& prefix) {
    const std::string folder =
        prefix.empty() ? "root folder" : "folder " + prefix.substr(0, prefix.size() - 1);
    return "The disc image's " + folder +
           " cannot be read: a sector of its list of files reads as zeros or lacks its first records. The "
           "drive likely could not read it: clean the disc and dump it again, slowly if your tool allows.";
}

bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// The version suffix (";1") goes, and so does the one dot that marks a file
// without an extension ("README.").
std::string_view listedName(std::string_view stored) {
    std::string_view name = stored.substr(0, stored.find(';'));
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    return name;
}

struct PageAlignedDelete {
    void operator()(char* bytes) const { ::operator delete[](bytes, kPageAlignment); }
};
using CopyBuffer = std::unique_ptr<char[], PageAlignedDelete>;

// One folder's data, read forward through a small window.
class FolderData {
public:
    FolderData(ImageFile& file, std::uint64_t start, std::uint32_t length)
        : file(file), start(start), length(length), window(std::min<std::size_t>(kFolderWindow, length)) {}

    // The `count` bytes at `offset` (offset + count <= length, count <= 255),
    // or null when the image ends early.
    const unsigned char* at(std::uint64_t offset, std::size_t count) {
        if (offset < windowStart || offset + count > windowStart + windowFilled) {
            windowStart = offset;
            windowFilled = static_cast<std::size_t>(std::min<std::uint64_t>(window.size(), length - offset));
            if (file.readAt(start + offset, reinterpret_cast<char*>(window.data()), windowFilled) <
                windowFilled) {
                return nullptr;
            }
        }
        return window.data() + (offset - windowStart);
    }

private:
    ImageFile& file;
    std::uint64_t start;
    std::uint32_t length;
    std::vector<unsigned char> window;
    std::uint64_t windowStart = 0;
    std::size_t windowFilled = 0;
};

// Lists the tree of one image into `entries`. A folder whose data overlaps one
// walked before is refused: a loop, or a subtree shared by two records, would
// otherwise repeat itself down to the depth limit (billions of paths for a tree
// that doubles at every level). So the listing never outgrows the image.
class TreeWalker {
public:
    TreeWalker(ImageFile& file, std::uint64_t imageSize, std::vector<IsoEntry>& entries)
        : file(file), imageSize(imageSize), entries(entries) {}

    bool walk(std::uint32_t sector, std::uint32_t length, const std::string& prefix, int depth,
              std::string& error) {
        const std::uint64_t begin = sector * kSectorSize;
        const std::uint64_t end = begin + length;
        if (depth > kMaxDepth || end > imageSize) {
            return fail(error, kDamaged);
        }
        if (length == 0) {
            return true;
        }
        if (!claim(begin, end)) {
            return fail(error, kDamaged);
        }
        FolderData data(file, begin, length);
        // 64 bits: skipping to the next sector must not wrap near 4 GiB.
        std::uint64_t offset = 0;
        std::size_t records = 0;
        while (offset < length) {
            const unsigned char* head = data.at(offset, 1);
            if (head == nullptr) {
                return fail(error, kEndsEarly);
            }
            const std::size_t recordLength = head[0];
            if (recordLength == 0) {
                // Every sector of a folder holds records: one that starts empty was not read.
                if (offset % kSectorSize == 0) {
                    return fail(error, unreadableFolder(prefix));
                }
                offset = (offset / kSectorSize + 1) * kSectorSize;
                continue;
            }
            if (recordLength < kMinRecordLength || offset + recordLength > length) {
                return fail(error, kDamaged);
            }
            const unsigned char* record = data.at(offset, recordLength);
            if (record == nullptr) {
                return fail(error, kEndsEarly);
            }
            offset += recordLength;
            const std::size_t nameLength = record[32];
            if (recordLength < kNameOffset + nameLength) {
                return fail(error, kDamaged);
            }
            const std::string_view stored(reinterpret_cast<const char*>(record + kNameOffset), nameLength);
            // A folder's list opens with its "." and ".." records.
            const bool self = stored.size() == 1 && stored[0] == static_cast<char>(records);
            if (records++ < 2) {
                if (!self) {
                    return fail(error, unreadableFolder(prefix));
                }
                continue;
            }
            if (stored.size() == 1 && (stored[0] == '\0' || stored[0] == '\1')) {
                continue;
            }
            const unsigned char flags = record[25];
            if ((flags & kMultiExtentFlag) != 0) {
                return fail(error, kMultiExtent);
            }
            const std::string_view name = listedName(stored);
            if (!isEntryName(name)) {
                return fail(error, kDamaged);
            }
            IsoEntry entry{prefix + std::string(name), littleEndian32(record + 2),
                           littleEndian32(record + 10), (flags & kFolderFlag) != 0};
            entries.push_back(entry);
            if (entry.directory && !walk(entry.sector, static_cast<std::uint32_t>(entry.size),
                                         entry.path + "/", depth + 1, error)) {
                return false;
            }
        }
        return true;
    }

private:
    // Records [begin, end) as walked; false if it overlaps a folder walked before.
    bool claim(std::uint64_t begin, std::uint64_t end) {
        const auto next = walked.lower_bound(begin);
        if (next != walked.end() && next->first < end) {
            return false;
        }
        if (next != walked.begin() && std::prev(next)->second > begin) {
            return false;
        }
        walked.emplace_hint(next, begin, end);
        return true;
    }

    ImageFile& file;
    std::uint64_t imageSize;
    std::vector<IsoEntry>& entries;
    std::map<std::uint64_t, std::uint64_t> walked; // begin -> end, in bytes
};

// A name listed as a file and again as a folder: no file system holds both,
// so an extraction could keep only one of them.
bool listsANameTwoWays(const std::vector<IsoEntry>& entries) {
    std::unordered_map<std::string_view, bool> folders;
    folders.reserve(entries.size());
    for (const IsoEntry& entry : entries) {
        const auto [listed, first] = folders.try_emplace(entry.path, entry.directory);
        if (!first && listed->second != entry.directory) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

bool IsoImage::open(const std::string& imagePath, std::string& error) {
    ImageFile file;
    std::string reason;
    if (!file.open(utf8Path(imagePath), reason)) {
        path = imagePath;
        volume.clear();
        size = 0;
        entries.clear();
        return fail(error, kUnreadable + reason);
    }
    return open(file, imagePath, error);
}

bool IsoImage::open(ImageFile& file, const std::string& imagePath, std::string& error) {
    path = imagePath;
    volume.clear();
    entries.clear();
    size = file.identity().size;
    unsigned char descriptor[kSectorSize];
    if (file.readAt(kDescriptorOffset, reinterpret_cast<char*>(descriptor), kSectorSize) < kSectorSize) {
        return fail(error, kTooSmall);
    }
    if (descriptor[0] != 1 || std::string_view(reinterpret_cast<const char*>(descriptor + 1), 5) != "CD001") {
        return fail(error, kNotAnIsoImage);
    }
    volume = base::trim(std::string_view(reinterpret_cast<const char*>(descriptor + 40), 32));
    TreeWalker walker(file, size, entries);
    if (!walker.walk(littleEndian32(descriptor + 158), littleEndian32(descriptor + 166), "", 0, error)) {
        return false;
    }
    return !listsANameTwoWays(entries) || fail(error, kDamaged);
}

const IsoEntry* IsoImage::find(const std::string& wanted) const {
    const auto match = std::ranges::find_if(
        entries, [&](const IsoEntry& e) { return base::equalIgnoringCase(e.path, wanted); });
    return match == entries.end() ? nullptr : &*match;
}

bool IsoImage::read(const IsoEntry& entry, std::string& out, std::string& error) const {
    // A damaged size field must not turn into a huge allocation. Empty files
    // may name any sector (relocated-folder placeholders do).
    if (entry.size > 0 && entry.sector * kSectorSize + entry.size > size) {
        return fail(error, kEndsEarly);
    }
    ImageFile file;
    std::string reason;
    if (!file.open(utf8Path(path), reason)) {
        return fail(error, kUnreadable + reason);
    }
    out.resize(static_cast<std::size_t>(entry.size));
    if (file.readAt(entry.sector * kSectorSize, out.data(), out.size()) < out.size()) {
        return fail(error, kEndsEarly);
    }
    return true;
}

std::uint64_t IsoImage::fileBytes() const {
    std::uint64_t total = 0;
    for (const IsoEntry& entry : entries) {
        total += entry.directory ? 0 : entry.size;
    }
    return total;
}

bool IsoImage::extract(const fs::path& destination, const ProgressCallback& progress,
                       std::string& error) const {
    ImageFile image;
    std::string reason;
    if (!image.open(utf8Path(path), reason)) {
        return fail(error, kUnreadable + reason);
    }
    return extract(image, destination, progress, error);
}

bool IsoImage::extract(ImageFile& image, const fs::path& destination, const ProgressCallback& progress,
                       std::string& error) const {
    const std::uint64_t total = fileBytes();
    ExtractionTree tree;
    if (!tree.open(destination)) {
        return fail(error, "Cannot write " + displayPath(destination));
    }
    // Allocated when the kernel cannot do the copy; never more than one.
    CopyBuffer buffer;
    bool inKernel = true;
    std::uint64_t written = 0;
    OutputFile out;

    for (const IsoEntry& entry : entries) {
        const fs::path target = destination / utf8Path(entry.path);
        if (entry.directory) {
            if (!tree.makeFolder(entry.path)) {
                return fail(error, "Cannot write " + displayPath(target));
            }
            continue;
        }
        if (!tree.createFile(entry.path, out)) {
            return fail(error, "Cannot write " + displayPath(target));
        }
        const std::string diskFull = "Cannot write " + displayPath(target) + ". Is the disk full?";
        std::uint64_t offset = entry.sector * kSectorSize;
        std::uint64_t remaining = entry.size;
        while (remaining > 0) {
            const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kCopyChunk));
            const bool pageAligned = offset % kPageSize == 0;
            std::size_t copied = 0;
            if (inKernel && pageAligned) {
                copied = copyInKernel(image, offset, out, chunk);
                inKernel = copied == chunk;
            }
            while (copied < chunk) {
                if (!buffer) {
                    buffer.reset(static_cast<char*>(::operator new[](kCopyBuffer, kPageAlignment)));
                }
                const std::size_t piece = std::min(chunk - copied, kCopyBuffer);
                if (image.readAt(offset + copied, buffer.get(), piece) < piece) {
                    return fail(error, kEndsEarly);
                }
                if (!out.write(buffer.get(), piece)) {
                    return fail(error, diskFull);
                }
                copied += piece;
            }
            offset += chunk;
            remaining -= chunk;
            written += chunk;
            if (progress && !progress(written, total)) {
                return fail(error, kCancelled);
            }
        }
        if (!out.close()) {
            return fail(error, diskFull);
        }
    }
    return true;
}

} // namespace vlm::launcher
