#include "launcher/disc/disc_diagnosis.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

// `count` files DATA/Fn.BIN of 4096 bytes that kept their size, each with `zeros` zero sectors.
std::vector<DifferingFile> differing(std::size_t count, std::uint64_t zeros) {
    std::vector<DifferingFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        files.push_back({"DATA/F" + std::to_string(i) + ".BIN", 4096, 4096, zeros});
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

TEST(DiscDiagnosis, NamesTheCause) {
    std::vector<DifferingFile> resized = differing(1, 2);
    resized[0].size = 6144;
    std::vector<DifferingFile> longNames = {
        {"MOVIES/INTRO.PSS", 10, 10, 40}, {"MOVIES/OUTRO.PSS", 10, 10, 15}, {"DATA/X.BIN", 10, 10, 2}};
    std::vector<DifferingFile> shortNames = {{"A.BIN", 10, 10, 1}, {"B.BIN", 10, 10, 1}};
    std::vector<DifferingFile> oneFilledOneNot = differing(2, 1);
    oneFilledOneNot[1].zeroSectors = 0;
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
        {"one sector of one file",
         {6, differing(1, 1), {}, {}},
         DiscCause::ReadErrors,
         "1 of 6 files differs (DATA/F0.BIN); 1 of its sectors reads as zeros: the drive likely could not "
         "read it. Clean the disc and dump it again, slowly if your tool allows."},
        {"a marker in one file",
         {6, {{"DATA/F0.BIN", 10, 10, 0, 2}}, {}, {}},
         DiscCause::ReadErrors,
         "1 of 6 files differs (DATA/F0.BIN); 2 of its sectors read as one repeated pattern: the drive "
         "likely "
         "could not read them. Clean the disc and dump it again, slowly if your tool allows."},
        {"zeros in one file, a marker in another",
         {10, {{"A.BIN", 10, 10, 1, 0}, {"B.BIN", 10, 10, 0, 1}}, {}, {}},
         DiscCause::ReadErrors,
         "2 of 10 files differ (A.BIN, B.BIN); 2 of their sectors read as zeros or one repeated pattern: the "
         "drive likely could not read them. Clean the disc and dump it again, slowly if your tool allows."},
        {"twenty of few files", {30, differing(20, 1), {}, {}}, DiscCause::ReadErrors, ""},
        {"a twentieth of many", {1000, differing(50, 1), {}, {}}, DiscCause::ReadErrors, ""},
        {"more than a twentieth",
         {1000, differing(51, 1), {}, {}},
         DiscCause::Modified,
         "51 files differ: this looks like a modified or different release of the game."},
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
    const FileComparison comparison{
        6,
        {{"MOVIES/INTRO.PSS", 5243003, 5243003, 3}, {"SLUS_990.17", 5000, 5000, 0}, {"README", 14, 13, 0}},
        {"DATA/A.TXT"},
        {"DATA/B.TXT"}};
    EXPECT_EQ(comparisonLog(comparison), (std::vector<std::string>{
                                             "MOVIES/INTRO.PSS differs: 3 of its 2,561 sectors read as zeros",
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

} // namespace
} // namespace vlm::launcher
