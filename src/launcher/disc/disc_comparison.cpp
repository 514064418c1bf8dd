#include "launcher/disc/disc_comparison.h"

#include "launcher/disc/disc_info.h"
#include "launcher/disc/iso_file.h"
#include "launcher/disc/sha256.h"
#include "launcher/foundation/all_cores.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace vlm::launcher {

namespace {

// As for the disc check: reads of this size cost the kernel least; a multiple of a sector.
constexpr std::size_t kReadSize = 131072;
// Progress and the stop request come once per 8 MiB read.
constexpr std::uint64_t kProgressStep = 8388608;

// The longest run of bytes that a sector may repeat to count as filled.
constexpr std::size_t kLongestPattern = 64;

enum class Fill { Data, Zeros, Pattern };

// What fills a sector: zeros, one short run of bytes over and over (a dumping
// tool's marker, whole sectors only), or data.
Fill fillOf(const char* bytes, std::size_t count) {
    if (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0) {
        return Fill::Zeros;
    }
    if (count == kSectorBytes) {
        for (std::size_t period = 1; period <= kLongestPattern; ++period) {
            if (std::memcmp(bytes, bytes + period, count - period) == 0) {
                return Fill::Pattern;
            }
        }
    }
    return Fill::Data;
}

// The bytes read by all the threads of one pass, shown one thread at a time.
class SharedProgress {
public:
    SharedProgress(const ProgressCallback& progress, std::uint64_t total)
        : progress(progress), total(total) {}

    // False once the callback has asked to stop.
    bool add(std::uint64_t bytes) {
        const std::uint64_t now = done += bytes;
        const std::uint64_t shown = reported.load(); // may be ahead of `now`, from another thread
        if (!progress || (now < total && (now <= shown || now - shown < kProgressStep))) {
            return !stopped;
        }
        const std::lock_guard lock(mutex);
        // Another thread may have shown more meanwhile; the count shown only grows.
        if (const std::uint64_t latest = done.load(); latest > reported) {
            reported = latest;
            stopped = stopped || !progress(latest, total);
        }
        return !stopped;
    }

private:
    const ProgressCallback& progress;
    const std::uint64_t total;
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> reported{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
};

// A listed file that the image holds.
struct Listed {
    const std::string* path;
    const JsonValue* known;
    const IsoEntry* entry;
};

struct Finding {
    bool read = false;
    bool differs = false;
    std::uint64_t zeroSectors = 0;
    std::uint64_t patternSectors = 0;
    std::uint64_t cutSectors = 0;
    std::vector<SectorRun> filledRuns;

    void filled(std::uint64_t sector) {
        if (!filledRuns.empty() && filledRuns.back().first + filledRuns.back().count == sector) {
            ++filledRuns.back().count;
        } else {
            filledRuns.push_back({sector, 1});
        }
    }
};

// Reads the entry's bytes from the image, hashing them and counting the sectors
// that read as zeros or as a marker, and those past the image's end (hashed as
// zeros). False with `reason` on a read error, without one when stopped.
bool examine(const std::filesystem::path& imagePath, const IsoEntry& entry, SharedProgress& progress,
             Sha256& hasher, Finding& finding, std::string& reason) {
    ImageFile image;
    if (!image.open(imagePath, reason)) {
        return false;
    }
    std::vector<char> buffer(kReadSize);
    const std::uint64_t start = std::uint64_t{entry.sector} * kSectorBytes;
    for (std::uint64_t offset = 0; offset < entry.size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, entry.size - offset));
        errno = 0;
        const std::size_t got = image.readAt(start + offset, buffer.data(), want);
        if (got < want) {
            if (errno != 0) {
                reason = std::generic_category().message(errno);
                return false;
            }
            std::fill(buffer.data() + got, buffer.data() + want, '\0'); // past the end of the image
        }
        hasher.update(buffer.data(), want);
        for (std::size_t at = 0; at < want; at += kSectorBytes) {
            const std::size_t count = std::min<std::size_t>(kSectorBytes, want - at);
            if (at + count > got) {
                ++finding.cutSectors;
                continue;
            }
            const Fill fill = fillOf(buffer.data() + at, count);
            if (fill != Fill::Data) {
                finding.zeroSectors += fill == Fill::Zeros;
                finding.patternSectors += fill == Fill::Pattern;
                finding.filled(entry.sector + (offset + at) / kSectorBytes);
            }
        }
        offset += want;
        if (!progress.add(want)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool compareDiscFiles(const std::filesystem::path& imagePath, const IsoImage& image, const JsonValue& known,
                      std::uint64_t knownSize, const ProgressCallback& progress, FileComparison& result,
                      std::string& reason) {
    result = FileComparison{};
    result.listed = known.members.size();
    result.shortBy = knownSize > image.size ? knownSize - image.size : 0;
    std::unordered_map<std::string_view, const IsoEntry*> files; // the first entry of each path
    for (const IsoEntry& entry : image.entries) {
        if (!entry.directory) {
            files.emplace(entry.path, &entry);
        }
    }
    std::vector<Listed> listed; // in key order
    std::uint64_t total = 0;
    for (const auto& [path, member] : known.members) {
        const auto found = files.find(path);
        if (found == files.end()) {
            result.missing.push_back(path);
            continue;
        }
        listed.push_back({&path, &member, found->second});
        total += found->second->size;
    }
    for (const auto& [path, entry] : files) {
        if (!known.members.contains(std::string(path))) {
            result.extra.emplace_back(path);
        }
    }
    std::sort(result.extra.begin(), result.extra.end());

    // The biggest first, so that none starts last and runs alone.
    std::vector<std::size_t> order(listed.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return listed[a].entry->size > listed[b].entry->size;
    });
    std::vector<Finding> findings(listed.size());
    SharedProgress shared(progress, total);
    std::mutex failureMutex;
    std::string failure;
    onAllCores(order.size(), [&](std::size_t i) {
        const Listed& item = listed[order[i]];
        Finding& finding = findings[order[i]];
        Sha256 hasher;
        std::string why;
        if (!examine(imagePath, *item.entry, shared, hasher, finding, why)) {
            if (!why.empty()) {
                const std::lock_guard lock(failureMutex);
                failure = why;
            }
            return false;
        }
        finding.read = true;
        finding.differs = item.entry->size != byteCount((*item.known)["size"]) ||
                          hasher.finishHex() != (*item.known)["sha256"].text;
        return true;
    });
    if (!failure.empty()) {
        reason = failure;
        return false;
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!findings[i].read) {
            return false; // stopped
        }
        if (findings[i].differs) {
            Finding& found = findings[i];
            result.differing.push_back({*listed[i].path, listed[i].entry->size,
                                        byteCount((*listed[i].known)["size"]), found.zeroSectors,
                                        found.patternSectors, found.cutSectors, std::move(found.filledRuns)});
        }
    }
    return true;
}

} // namespace vlm::launcher
