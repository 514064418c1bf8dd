#include "launcher/disc/disc_diagnosis.h"

#include "base/text.h"
#include "launcher/disc/iso_image.h"
#include "launcher/foundation/text_format.h"

#include <algorithm>

namespace vlm::launcher {

namespace {

// A scratch damages a few runs of sectors, however many files they cross.
constexpr std::size_t kFewRuns = 20;
constexpr std::size_t kFewRunsShare = 20; // or one per twentieth of the listed files
// Shortfalls below this read better in bytes than as "0.00 GB".
constexpr std::uint64_t kShownInGigabytes = 10000000;
// The cause line names files until their names take this many characters.
constexpr std::size_t kNamedCharacters = 32;

// The first differing files, as many as fit, then ", …" when more differ.
std::string firstNames(const std::vector<DifferingFile>& differing) {
    std::string names = base::shownName(differing.front().path);
    std::size_t shown = 1;
    for (; shown < differing.size(); ++shown) {
        const std::string name = base::shownName(differing[shown].path);
        if (names.size() + 2 + name.size() > kNamedCharacters) {
            break;
        }
        names += ", " + name;
    }
    return shown < differing.size() ? names + ", \u2026" : names;
}

// "read as zeros", or as a dumping tool's marker, or both.
std::string filledAs(std::uint64_t zeros, std::uint64_t patterns) {
    return patterns == 0 ? "as zeros"
           : zeros == 0  ? "as one repeated pattern"
                         : "as zeros or one repeated pattern";
}

// The damaged runs of all the differing files, merged where they touch, and
// whether each file's damage is placed beyond doubt: it holds a marker, or one
// of its runs runs on into another differing file.
struct Runs {
    std::size_t count = 0;
    std::vector<bool> placed; // by index into `differing`
};

Runs runsOf(const std::vector<DifferingFile>& differing) {
    struct Owned {
        SectorRun run;
        std::size_t file;
    };
    std::vector<Owned> all;
    Runs runs;
    runs.placed.resize(differing.size());
    for (std::size_t i = 0; i < differing.size(); ++i) {
        runs.placed[i] = differing[i].patternSectors > 0;
        for (const SectorRun& run : differing[i].filledRuns) {
            all.push_back({run, i});
        }
    }
    std::sort(all.begin(), all.end(),
              [](const Owned& a, const Owned& b) { return a.run.first < b.run.first; });
    for (std::size_t start = 0; start < all.size();) {
        std::uint64_t end = all[start].run.first + all[start].run.count;
        std::size_t next = start + 1;
        bool shared = false;
        for (; next < all.size() && all[next].run.first <= end; ++next) {
            end = std::max(end, all[next].run.first + all[next].run.count);
            shared = shared || all[next].file != all[start].file;
        }
        for (std::size_t i = start; i < next; ++i) {
            runs.placed[all[i].file] = runs.placed[all[i].file] || shared;
        }
        ++runs.count;
        start = next;
    }
    return runs;
}

std::string readErrorsLine(const FileComparison& comparison, bool sure) {
    const std::size_t count = comparison.differing.size();
    const bool one = count == 1;
    std::uint64_t zeros = 0;
    std::uint64_t patterns = 0;
    for (const DifferingFile& file : comparison.differing) {
        zeros += file.zeroSectors;
        patterns += file.patternSectors;
    }
    const std::uint64_t filled = zeros + patterns;
    std::string line = thousands(count) + " of " + fileCount(comparison.listed) +
                       (one ? " differs (" : " differ (") + firstNames(comparison.differing) + "); " +
                       thousands(filled) + (one ? " of its sectors " : " of their sectors ") +
                       (filled == 1 ? "reads " : "read ") + filledAs(zeros, patterns);
    if (sure) {
        return line +
               (filled == 1 ? ": the drive likely could not read it."
                            : ": the drive likely could not read them.") +
               " Clean the disc and dump it again, slowly if your tool allows.";
    }
    return line + ". The drive may not have read " + (filled == 1 ? "it" : "them") + ", or " +
           (one ? "the file holds zeros there and was changed elsewhere: its digest cannot tell."
                : "the files hold zeros there and were changed elsewhere: their digests cannot tell.") +
           " Clean the disc and dump it again, slowly if your tool allows; if the same " +
           (one ? "file differs" : "files differ") + " again, this is likely a modified release.";
}

std::string incompleteLine(const FileComparison& comparison) {
    const std::size_t cut = static_cast<std::size_t>(
        std::count_if(comparison.differing.begin(), comparison.differing.end(),
                      [](const DifferingFile& file) { return file.cutSectors > 0; }));
    const std::string early =
        comparison.shortBy >= kShownInGigabytes
            ? gigabytes(comparison.shortBy)
            : thousands(comparison.shortBy) + (comparison.shortBy == 1 ? " byte" : " bytes");
    return "The dump is incomplete: the image ends " + early + " early, and " + thousands(cut) + " of " +
           fileCount(comparison.listed) + (cut == 1 ? " reaches" : " reach") +
           " past its end. Dump the disc again.";
}

std::string imageAroundLine(const FileComparison& comparison) {
    if (comparison.listed == 1) {
        return "The one file is intact; only the image around it differs from the known-good dump.";
    }
    return "All " + fileCount(comparison.listed) +
           " are intact; only the image around them differs from the known-good dump.";
}

// "412 files differ, 3 are missing and 2 are extra": the first count names the files.
std::string modifiedLine(const FileComparison& comparison) {
    struct Part {
        std::size_t count;
        const char* one;
        const char* many;
    };
    const Part parts[] = {{comparison.differing.size(), " differs", " differ"},
                          {comparison.missing.size(), " is missing", " are missing"},
                          {comparison.extra.size(), " is extra", " are extra"}};
    std::vector<std::string> said;
    for (const Part& part : parts) {
        if (part.count > 0) {
            said.push_back((said.empty() ? fileCount(part.count) : thousands(part.count)) +
                           (part.count == 1 ? part.one : part.many));
        }
    }
    std::string line;
    for (std::size_t i = 0; i < said.size(); ++i) {
        line += (i == 0 ? "" : i + 1 == said.size() ? " and " : ", ") + said[i];
    }
    return line + ": this looks like a modified or different release of the game.";
}

} // namespace

std::string fileCount(std::uint64_t count) {
    return thousands(count) + (count == 1 ? " file" : " files");
}

DiscCause discCause(const FileComparison& comparison) {
    if (comparison.listed == 0) {
        return DiscCause::Unknown;
    }
    const std::vector<DifferingFile>& differing = comparison.differing;
    if (comparison.shortBy > 0 &&
        std::any_of(differing.begin(), differing.end(),
                    [](const DifferingFile& file) { return file.cutSectors > 0; })) {
        return DiscCause::Incomplete;
    }
    if (!comparison.missing.empty() || !comparison.extra.empty()) {
        return DiscCause::Modified;
    }
    if (differing.empty()) {
        return DiscCause::ImageAround;
    }
    const bool unreadable = std::all_of(differing.begin(), differing.end(), [](const DifferingFile& file) {
        return file.size == file.knownSize && file.zeroSectors + file.patternSectors > 0;
    });
    const Runs runs = runsOf(differing);
    if (!unreadable || runs.count > std::max(kFewRuns, comparison.listed / kFewRunsShare)) {
        return DiscCause::Modified;
    }
    return std::find(runs.placed.begin(), runs.placed.end(), false) == runs.placed.end()
               ? DiscCause::ReadErrors
               : DiscCause::MaybeReadErrors;
}

std::string causeLine(const FileComparison& comparison) {
    switch (discCause(comparison)) {
    case DiscCause::Unknown:
        return {};
    case DiscCause::ImageAround:
        return imageAroundLine(comparison);
    case DiscCause::ReadErrors:
        return readErrorsLine(comparison, true);
    case DiscCause::MaybeReadErrors:
        return readErrorsLine(comparison, false);
    case DiscCause::Incomplete:
        return incompleteLine(comparison);
    case DiscCause::Modified:
        return modifiedLine(comparison);
    }
    return {};
}

std::string unopenedCause(const std::string& openError, std::uint64_t imageSize, std::uint64_t knownSize) {
    if (openError != kNotAnIsoImage || imageSize != knownSize) {
        return {};
    }
    return "The image has the known-good dump's size, but its first sectors, where a disc describes its "
           "files, are damaged or missing: dump the disc again.";
}

std::vector<std::string> comparisonLog(const FileComparison& comparison) {
    std::vector<std::string> lines;
    for (const DifferingFile& file : comparison.differing) {
        const std::uint64_t sectors = (file.size + kSectorBytes - 1) / kSectorBytes;
        std::vector<std::string> facts;
        if (file.size != file.knownSize) {
            facts.push_back(thousands(file.size) + " bytes instead of " + thousands(file.knownSize));
        }
        if (const std::uint64_t filled = file.zeroSectors + file.patternSectors; filled > 0) {
            facts.push_back(thousands(filled) + " of its " + thousands(sectors) + " sectors read " +
                            filledAs(file.zeroSectors, file.patternSectors));
        }
        if (file.cutSectors > 0) {
            facts.push_back(thousands(file.cutSectors) + " of its " + thousands(sectors) +
                            " sectors lie past the end of the image");
        }
        std::string line = base::shownName(file.path) + " differs";
        for (std::size_t i = 0; i < facts.size(); ++i) {
            line += (i == 0 ? ": " : "; ") + facts[i];
        }
        lines.push_back(line);
    }
    for (const std::string& path : comparison.missing) {
        lines.push_back(base::shownName(path) + " is missing from the image");
    }
    for (const std::string& path : comparison.extra) {
        lines.push_back(base::shownName(path) + " is in the image but not in the known-good dump");
    }
    return lines;
}

} // namespace vlm::launcher
