#include "launcher/disc/disc_diagnosis.h"

#include "launcher/foundation/text_format.h"

#include <algorithm>

namespace vlm::launcher {

namespace {

// A scratch damages a run of sectors, which lies in a few files.
constexpr std::size_t kFewFiles = 20;
constexpr std::size_t kFewFilesShare = 20; // or a twentieth of the listed ones
// The cause line names files until their names take this many characters.
constexpr std::size_t kNamedCharacters = 32;

// The first differing files, as many as fit, then ", …" when more differ.
std::string firstNames(const std::vector<DifferingFile>& differing) {
    std::string names = shownName(differing.front().path);
    std::size_t shown = 1;
    for (; shown < differing.size(); ++shown) {
        const std::string name = shownName(differing[shown].path);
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

std::string readErrorsLine(const FileComparison& comparison) {
    const std::size_t count = comparison.differing.size();
    std::uint64_t zeros = 0;
    std::uint64_t patterns = 0;
    for (const DifferingFile& file : comparison.differing) {
        zeros += file.zeroSectors;
        patterns += file.patternSectors;
    }
    const std::uint64_t filled = zeros + patterns;
    return thousands(count) + " of " + fileCount(comparison.listed) +
           (count == 1 ? " differs (" : " differ (") + firstNames(comparison.differing) + "); " +
           thousands(filled) + (count == 1 ? " of its sectors " : " of their sectors ") +
           (filled == 1 ? "reads " : "read ") + filledAs(zeros, patterns) +
           (filled == 1 ? ": the drive likely could not read it."
                        : ": the drive likely could not read them.") +
           " Clean the disc and dump it again, slowly if your tool allows.";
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
    if (!comparison.missing.empty() || !comparison.extra.empty()) {
        return DiscCause::Modified;
    }
    const std::vector<DifferingFile>& differing = comparison.differing;
    if (differing.empty()) {
        return DiscCause::ImageAround;
    }
    const bool few = differing.size() <= std::max(kFewFiles, comparison.listed / kFewFilesShare);
    const bool unreadable = std::all_of(differing.begin(), differing.end(), [](const DifferingFile& file) {
        return file.size == file.knownSize && file.zeroSectors + file.patternSectors > 0;
    });
    return few && unreadable ? DiscCause::ReadErrors : DiscCause::Modified;
}

std::string causeLine(const FileComparison& comparison) {
    switch (discCause(comparison)) {
    case DiscCause::Unknown:
        return {};
    case DiscCause::ImageAround:
        return imageAroundLine(comparison);
    case DiscCause::ReadErrors:
        return readErrorsLine(comparison);
    case DiscCause::Modified:
        return modifiedLine(comparison);
    }
    return {};
}

std::vector<std::string> comparisonLog(const FileComparison& comparison) {
    std::vector<std::string> lines;
    for (const DifferingFile& file : comparison.differing) {
        std::string line = shownName(file.path) + " differs";
        if (file.size != file.knownSize) {
            line += ": " + thousands(file.size) + " bytes instead of " + thousands(file.knownSize);
        }
        if (const std::uint64_t filled = file.zeroSectors + file.patternSectors; filled > 0) {
            const std::uint64_t sectors = (file.size + kSectorBytes - 1) / kSectorBytes;
            line += (file.size != file.knownSize ? "; " : ": ") + thousands(filled) + " of its " +
                    thousands(sectors) + " sectors read " + filledAs(file.zeroSectors, file.patternSectors);
        }
        lines.push_back(line);
    }
    for (const std::string& path : comparison.missing) {
        lines.push_back(shownName(path) + " is missing from the image");
    }
    for (const std::string& path : comparison.extra) {
        lines.push_back(shownName(path) + " is in the image but not in the known-good dump");
    }
    return lines;
}

} // namespace vlm::launcher
