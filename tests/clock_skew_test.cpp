#include "launcher/payload/clock_skew.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vlm::test::runProgram;
using vlm::test::TempDir;
using vlm::test::writeFile;

// One moment for a whole test, so that no skew depends on how long the test
// takes; a whole second, which file systems that keep only seconds (the Windows
// runtime's) store unchanged.
const fs::file_time_type kNow = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());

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

// With the clock an hour behind, everything just written is in its future: no
// file or folder needs a date of its own (Windows refuses to re-date a folder).
TEST(ClockSkewTest, GitFoldersLinksAndFoldersAreNotExamined) {
    const fs::file_time_type anHourAgo = kNow - 1h;
    TempDir dir;
    TempDir outside;
    writeFile(dir / ".git" / "objects" / "ab", "x");
    writeFile(dir / "src" / ".git", "gitdir: elsewhere"); // a worktree's .git file
    fs::create_directories(dir / "future-folder");
    writeFile(outside / "target", "x");
#ifndef _WIN32 // the Windows runtime here makes no symbolic links
    fs::create_symlink(outside / "target", dir / "link");
    fs::create_symlink("/nonexistent", dir / "dangling");
#endif
    const fs::file_time_type written = fs::last_write_time(outside / "target");
    ASSERT_GT(written, anHourAgo + 3000s);

    EXPECT_EQ(settleFutureFiles({dir.path()}, anHourAgo).settled, 0u);
    EXPECT_GT(fs::last_write_time(dir / ".git" / "objects" / "ab"), anHourAgo + 3000s);
    EXPECT_GT(fs::last_write_time(dir / "src" / ".git"), anHourAgo + 3000s);
    EXPECT_GT(fs::last_write_time(dir / "future-folder"), anHourAgo + 3000s);
    EXPECT_EQ(fs::last_write_time(outside / "target"), written);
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

// Makes `file` refuse a new date, immutable on Linux (even for root), read-only
// on Windows, or undoes that. False where the file still takes a date (root
// under Wine writes to read-only files).
bool lockFile(const fs::path& file, bool locked) {
#ifdef _WIN32
    std::error_code error;
    fs::permissions(file, fs::perms::owner_write, locked ? fs::perm_options::remove : fs::perm_options::add,
                    error);
#else
    runProgram({"chattr", locked ? "+i" : "-i", file.string()});
#endif
    std::error_code refused;
    fs::last_write_time(file, fs::last_write_time(file), refused);
    return static_cast<bool>(refused) == locked;
}

TEST(ClockSkewTest, AFileThatCannotBeChangedIsCountedAndNamed) {
    TempDir dir;
    const fs::path stuck = dir / "repo" / "stuck.h";
    writeDated(stuck, ahead(7200s));
    writeDated(dir / "repo" / "fine.h", ahead(119s));
    if (!lockFile(stuck, true)) {
        GTEST_SKIP() << "cannot make a file that refuses a new date here";
    }
    const std::vector<std::string> lines = repairLog(dir / "repo");
    lockFile(stuck, false);
    const std::vector<std::string> expected = {
        "1 files were dated up to 1 minutes after this computer's clock; they now have its time.",
        "1 files dated after this computer's clock could not be changed, such as " + stuck.string() +
            ". If ninja stops with \"still dirty after 100 tries\", this is why.",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace vlm::launcher
