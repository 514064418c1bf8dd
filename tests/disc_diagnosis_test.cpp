#include "launcher/disc/disc_diagnosis.h"
#include "launcher/disc/iso_image.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

// Where the zero sectors of several files lie in the image.
enum class Layout {
    Apart,    // each file's in a run of its own, far from the others
    Touching, // one run from each file into the next, as a scratch across small files
};

// `count` files DATA/Fn.BIN of 4096 bytes that kept their size, each with `zeros` zero sectors.
std::vector<DifferingFile> differing(std::size_t count, std::uint64_t zeros, Layout layout = Layout::Apart) {
    std::vector<DifferingFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t first = layout == Layout::Apart ? 1000 * (i + 1) : 1000 + zeros * i;
        std::vector<SectorRun> runs;
        if (zeros > 0) {
            runs.push_back({first, zeros});
        }
        files.push_back({"DATA/F" + std::to_string(i) + ".BIN", 4096, 4096, zeros, 0, 0, runs});
    }
    return files;
}

std::vector<std::string> names(std::size_t count, const char* stem) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        paths.push_back(stem + std::to_string(i));
    }
    return paths;
}

constexpr const char* kReadAgain = " Clean the disc and dump it again, slowly if your tool allows.";

TEST(DiscDiagnosis, NamesTheCause) {
    std::vector<DifferingFile> resized = differing(1, 2);
    resized[0].size = 6144;
    std::vector<DifferingFile> longNames = {{"MOVIES/INTRO.PSS", 10, 10, 40, 0, 0, {{100, 40}}},
                                            {"MOVIES/OUTRO.PSS", 10, 10, 15, 0, 0, {{140, 15}}},
                                            {"DATA/X.BIN", 10, 10, 2, 0, 0, {{155, 2}}}};
    std::vector<DifferingFile> shortNames = {{"A.BIN", 10, 10, 1, 0, 0, {{7, 1}}},
                                             {"B.BIN", 10, 10, 1, 0, 0, {{8, 1}}}};
    std::vector<DifferingFile> oneFilledOneNot = differing(2, 1);
    oneFilledOneNot[1].zeroSectors = 0;
    oneFilledOneNot[1].filledRuns.clear();
    const std::vector<DifferingFile> cutAtTheEnd = {{"DATA/MOVIE.PSS", 100, 100, 0, 0, 3}};
    std::vector<DifferingFile> cutTwo = differing(2, 0);
    cutTwo[0].cutSectors = 2;
    cutTwo[1].cutSectors = 2;
    const struct {
        const char* what;
        FileComparison comparison;
        DiscCause cause;
        std::string line;
    } cases[] = {
        {"nothing listed", {0, {}, {}, {"EXTRA.BIN"}}, DiscCause::Unknown, ""},
        {"all intact",
         {1204, {}, {}, {}},
         DiscCause::ImageAround,
         "All 1,204 files are intact; only the image around them differs from the known-good dump."},
        {"the one file intact",
         {1, {}, {}, {}},
         DiscCause::ImageAround,
         "The one file is intact; only the image around it differs from the known-good dump."},
        {"zeros in three files",
         {1204, longNames, {}, {}},
         DiscCause::ReadErrors,
         "3 of 1,204 files differ (MOVIES/INTRO.PSS, \u2026); 57 of their sectors read as zeros: the drive "
         "likely could not read them. Clean the disc and dump it again, slowly if your tool allows."},
        {"short names fit together",
         {10, shortNames, {}, {}},
         DiscCause::ReadErrors,
         "2 of 10 files differ (A.BIN, B.BIN); 2 of their sectors read as zeros: the drive likely could not "
         "read them. Clean the disc and dump it again, slowly if your tool allows."},
        // The file may hold that zero sector itself and differ elsewhere.
        {"one sector of one file",
         {6, differing(1, 1), {}, {}},
         DiscCause::MaybeReadErrors,
         "1 of 6 files differs (DATA/F0.BIN); 1 of its sectors reads as zeros. The drive may not have read "
         "it, or the file holds zeros there and was changed elsewhere: its digest cannot tell. Clean the "
         "disc and dump it again, slowly if your tool allows; if the same file differs again, this is likely "
         "a modified release."},
        {"zeros of two files apart",
         {10, differing(2, 4), {}, {}},
         DiscCause::MaybeReadErrors,
         "2 of 10 files differ (DATA/F0.BIN, DATA/F1.BIN); 8 of their sectors read as zeros. The drive may "
         "not have read them, or the files hold zeros there and were changed elsewhere: their digests cannot "
         "tell. Clean the disc and dump it again, slowly if your tool allows; if the same files differ "
         "again, this is likely a modified release."},
        {"a marker in one file",
         {6, {{"DATA/F0.BIN", 10, 10, 0, 2, 0, {{20, 2}}}}, {}, {}},
         DiscCause::ReadErrors,
         "1 of 6 files differs (DATA/F0.BIN); 2 of its sectors read as one repeated pattern: the drive "
         "likely "
         "could not read them. Clean the disc and dump it again, slowly if your tool allows."},
        {"zeros in one file, a marker in another",
         {10, {{"A.BIN", 10, 10, 1, 0, 0, {{30, 1}}}, {"B.BIN", 10, 10, 0, 1, 0, {{31, 1}}}}, {}, {}},
         DiscCause::ReadErrors,
         "2 of 10 files differ (A.BIN, B.BIN); 2 of their sectors read as zeros or one repeated pattern: the "
         "drive likely could not read them. Clean the disc and dump it again, slowly if your tool allows."},
        {"zeros in one file, a marker in another far off",
         {10, {{"A.BIN", 10, 10, 1, 0, 0, {{30, 1}}}, {"B.BIN", 10, 10, 0, 1, 0, {{90, 1}}}}, {}, {}},
         DiscCause::MaybeReadErrors,
         ""},
        {"twenty runs of few files", {30, differing(20, 1), {}, {}}, DiscCause::MaybeReadErrors, ""},
        {"twenty-one runs of few files", {30, differing(21, 1), {}, {}}, DiscCause::Modified, ""},
        {"a run per twentieth of many", {1000, differing(50, 1), {}, {}}, DiscCause::MaybeReadErrors, ""},
        {"more runs than a twentieth",
         {1000, differing(51, 1), {}, {}},
         DiscCause::Modified,
         "51 files differ: this looks like a modified or different release of the game."},
        {"one run across sixty small files",
         {1000, differing(60, 1, Layout::Touching), {}, {}},
         DiscCause::ReadErrors,
         "60 of 1,000 files differ (DATA/F0.BIN, DATA/F1.BIN, \u2026); 60 of their sectors read as zeros: "
         "the "
         "drive likely could not read them." +
             std::string(kReadAgain)},
        {"runs overlapping across files",
         {10, {{"A.BIN", 10, 10, 4, 0, 0, {{30, 4}}}, {"B.BIN", 10, 10, 2, 0, 0, {{32, 2}}}}, {}, {}},
         DiscCause::ReadErrors,
         ""},
        {"changed without zeros",
         {6, differing(3, 0), {}, {}},
         DiscCause::Modified,
         "3 files differ: this looks like a modified or different release of the game."},
        {"one of two without zeros", {6, oneFilledOneNot, {}, {}}, DiscCause::Modified, ""},
        {"a new size",
         {6, resized, {}, {}},
         DiscCause::Modified,
         "1 file differs: this looks like a modified or different release of the game."},
        {"differ and missing",
         {1204, differing(412, 0), names(3, "M"), {}},
         DiscCause::Modified,
         "412 files differ and 3 are missing: this looks like a modified or different release of the game."},
        {"missing and extra",
         {6, {}, {"DATA/B.BIN"}, {"DATA/C.BIN"}},
         DiscCause::Modified,
         "1 file is missing and 1 is extra: this looks like a modified or different release of the game."},
        {"zeros but missing too",
         {6, differing(1, 4), names(1, "M"), names(2, "E")},
         DiscCause::Modified,
         "1 file differs, 1 is missing and 2 are extra: this looks like a modified or different release of "
         "the game."},
        {"only extra",
         {6, {}, {}, names(1200, "E")},
         DiscCause::Modified,
         "1,200 files are extra: this looks like a modified or different release of the game."},
        {"cut short",
         {6, cutAtTheEnd, {}, {}, 1258291},
         DiscCause::Incomplete,
         "The dump is incomplete: the image ends 1,258,291 bytes early, and 1 of 6 files reaches past its "
         "end. Dump the disc again."},
        {"cut short by gigabytes, a file lost with the directory's tail",
         {1204, cutTwo, {"Z.BIN"}, {}, 470000000},
         DiscCause::Incomplete,
         "The dump is incomplete: the image ends 0.47 GB early, and 2 of 1,204 files reach past its end. "
         "Dump the disc again."},
        {"short, every file intact", {6, {}, {}, {}, 2048}, DiscCause::ImageAround, ""},
        {"files past the end of an image of the right size", {6, cutTwo, {}, {}, 0}, DiscCause::Modified, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(discCause(c.comparison), c.cause);
        if (!c.line.empty() || c.cause == DiscCause::Unknown) {
            EXPECT_EQ(causeLine(c.comparison), c.line);
        }
    }
}

TEST(DiscDiagnosis, LogsEveryFileThatIsNotAsListed) {
    const FileComparison comparison{6,
                                    {{"MOVIES/INTRO.PSS", 5243003, 5243003, 3},
                                     {"MOVIES/OUTRO.PSS", 10000, 10000, 1, 0, 2},
                                     {"SLUS_990.17", 5000, 5000, 0},
                                     {"README", 14, 13, 0}},
                                    {"DATA/A.TXT"},
                                    {"DATA/B.TXT"}};
    EXPECT_EQ(comparisonLog(comparison), (std::vector<std::string>{
                                             "MOVIES/INTRO.PSS differs: 3 of its 2,561 sectors read as zeros",
                                             "MOVIES/OUTRO.PSS differs: 1 of its 5 sectors read as zeros; 2 "
                                             "of its 5 sectors lie past the end of the image",
                                             "SLUS_990.17 differs",
                                             "README differs: 14 bytes instead of 13",
                                             "DATA/A.TXT is missing from the image",
                                             "DATA/B.TXT is in the image but not in the known-good dump",
                                         }));
}

// A hash file's name with a line break or a quote keeps each line one line.
TEST(DiscDiagnosis, NamesAreShownEscaped) {
    const FileComparison comparison{3, {{"A\nB", 14, 13, 0}}, {"C\"D"}, {"E\tF"}};
    EXPECT_EQ(comparisonLog(comparison), (std::vector<std::string>{
                                             "A\\nB differs: 14 bytes instead of 13",
                                             "C\\\"D is missing from the image",
                                             "E\\tF is in the image but not in the known-good dump",
                                         }));
}

// An image that opens as no disc although it has the known-good size lost its
// first sectors; any other failure, or another size, has its own message.
TEST(DiscDiagnosis, SaysWhyAnImageOfTheRightSizeOpensAsNoDisc) {
    const std::string cause = "The image has the known-good dump's size, but its first sectors, where a disc "
                              "describes its files, are damaged or missing: dump the disc again.";
    const struct {
        const char* error;
        std::uint64_t size;
        std::string cause;
    } cases[] = {
        {kNotAnIsoImage, 4096000, cause},
        {kNotAnIsoImage, 4096001, ""},
        {"This file is too small to be a disc image.", 4096000, ""},
        {"The disc image's directory tree is damaged.", 4096000, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unopenedCause(c.error, c.size, 4096000), c.cause) << c.error << " " << c.size;
    }
}

} // namespace
} // namespace vlm::launcher
