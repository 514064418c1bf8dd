#include "launcher/clock_skew.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vlm::test::runProgram;
using vlm::test::TempDir;
using vlm::test::writeFile;

// One moment for a whole test, so that no skew depends on how long the test takes.
const fs::file_time_type kNow = fs::file_time_type::clock::now();

fs::file_time_type ahead(std::chrono::seconds by) {
    return kNow + by;
}

void writeDated(const fs::path& path, fs::file_time_type time) {
    writeFile(path, "x");
    fs::last_write_time(path, time);
}

// The log lines that the Unpack stage's repair step writes for `repo`.
std::vector<std::string> repairLog(const fs::path& repo) {
    std::vector<std::string> lines;
    repairClockSkew(repo, std::nullopt, kNow, [&lines](const std::string& line) { lines.push_back(line); });
    return lines;
}

TEST(ClockSkewTest, OnlyFilesMoreThanAMinuteAheadAreReset) {
    TempDir dir;
    writeDated(dir / "near.txt", ahead(30s));
    writeDated(dir / "far.txt", ahead(61s));
    const auto nearTime = fs::last_write_time(dir / "near.txt");

    const SettleResult result = settleFutureFiles({dir.path()}, kNow);
    EXPECT_EQ(result.settled, 1u);
    EXPECT_EQ(result.maxSkewSeconds, 61);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(fs::last_write_time(dir / "near.txt"), nearTime);
    EXPECT_EQ(fs::last_write_time(dir / "far.txt"), kNow);
}

TEST(ClockSkewTest, GitFoldersLinksAndFoldersAreNotExamined) {
    TempDir dir;
    writeDated(dir / ".git" / "objects" / "ab", ahead(3600s));
    writeDated(dir / "src" / ".git", ahead(3600s)); // a worktree's .git file
    fs::create_directories(dir / "future-folder");
    fs::last_write_time(dir / "future-folder", ahead(3600s));
    fs::create_symlink("/nonexistent", dir / "link");

    EXPECT_EQ(settleFutureFiles({dir.path()}, kNow).settled, 0u);
    EXPECT_GT(fs::last_write_time(dir / ".git" / "objects" / "ab"), ahead(3000s));
    EXPECT_GT(fs::last_write_time(dir / "future-folder"), ahead(3000s));
}

TEST(ClockSkewTest, TheReportReadsInMinutesOrHours) {
    struct Case {
        int files;
        std::chrono::seconds furthest;
        std::string line;
    };
    const Case cases[] = {
        {1, 61s, "1 files were dated up to 1 minutes after this computer's clock; they now have its time."},
        {2, 3h + 59min + 30s,
         "2 files were dated up to 3 hours after this computer's clock; they now have its time."},
        {1500, 2h + 10min + 30s,
         "1,500 files were dated up to 2 hours after this computer's clock; they now have its time."},
        {1, 1h + 59min + 30s,
         "1 files were dated up to 119 minutes after this computer's clock; they now have its time."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (int i = 0; i < c.files; ++i) {
            writeDated(dir / "repo" / "src" / ("f" + std::to_string(i)), ahead(i == 0 ? c.furthest : 90s));
        }
        EXPECT_EQ(repairLog(dir / "repo"), std::vector<std::string>{c.line});
    }
}

TEST(ClockSkewTest, NoFutureFilesNoLine) {
    TempDir dir;
    writeFile(dir / "repo" / "a.cpp", "");
    EXPECT_TRUE(repairLog(dir / "repo").empty());
}

// An immutable file cannot be re-dated even by root; skipped where the file
// system or the user cannot make one.
TEST(ClockSkewTest, AFileThatCannotBeChangedIsCountedAndNamed) {
    TempDir dir;
    const fs::path stuck = dir / "repo" / "stuck.h";
    writeDated(stuck, ahead(7200s));
    writeDated(dir / "repo" / "fine.h", ahead(119s));
    if (runProgram({"chattr", "+i", stuck.string()}).exitCode != 0) {
        GTEST_SKIP() << "cannot make an immutable file here";
    }
    const std::vector<std::string> lines = repairLog(dir / "repo");
    runProgram({"chattr", "-i", stuck.string()});
    const std::vector<std::string> expected = {
        "1 files were dated up to 1 minutes after this computer's clock; they now have its time.",
        "1 files dated after this computer's clock could not be changed, such as " + stuck.string() +
            ". If ninja stops with \"still dirty after 100 tries\", this is why.",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace vlm::launcher
