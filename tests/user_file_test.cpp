// The user's small files as a hostile file system presents them: planted
// links, a user's own links, pipes and devices, huge files and a full disk.

#include "base/text.h"
#include "base/user_file.h"
#include "support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

namespace vlm::base {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The names in `folder`, to see that a save left nothing of its own behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UserFile, ReplacesTheWholeFileAndLeavesNothingBeside) {
    TempDir dir;
    std::string reason;
    ASSERT_TRUE(replaceUserFile(dir / "new" / "settings.ini", "first\n", reason)) << reason;
    ASSERT_TRUE(replaceUserFile(dir / "new" / "settings.ini", "second\n", reason)) << reason;
    EXPECT_EQ(readFile(dir / "new" / "settings.ini"), "second\n");
    EXPECT_EQ(namesIn(dir / "new"), std::vector<std::string>{"settings.ini"});

    std::string text;
    EXPECT_EQ(readUserFile(dir / "new" / "settings.ini", text, reason), UserFileRead::Read);
    EXPECT_EQ(text, "second\n");
    EXPECT_EQ(readUserFile(dir / "missing.ini", text, reason), UserFileRead::Missing);
    EXPECT_EQ(readUserFile(dir / "missing" / "deeper.ini", text, reason), UserFileRead::Missing);
}

// A save killed between making its temporary and renaming it leaves that
// temporary; a later save clears it once it is old. A fresh one may be another
// save's under way, and names the saves do not give stay.
TEST(UserFile, ALaterSaveClearsTheTemporariesOfKilledSaves) {
    TempDir dir;
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const struct {
        const char* name;
        bool old;
        bool stays;
    } entries[] = {
        {"launcher.ini.0123abcd45.tmp", true, false},
        {"launcher.ini.0123abcd46.tmp", false, true}, // another save's, under way
        {"launcher.ini.backup.tmp", true, true},
        {"settings.ini.0123abcd45.tmp", true, true},
    };
    for (const auto& entry : entries) {
        writeFile(dir / entry.name, "left");
        if (entry.old) {
            fs::last_write_time(dir / entry.name, anHourAgo);
        }
    }
#ifndef _WIN32
    // A link under one of our names is not ours either, nor what it leads to.
    writeFile(dir / "elsewhere", "kept");
    fs::create_symlink("elsewhere", dir / "launcher.ini.0123abcd47.tmp");
#endif
    std::string reason;
    ASSERT_TRUE(replaceUserFile(dir / "launcher.ini", "jobs=2\n", reason)) << reason;
    for (const auto& entry : entries) {
        EXPECT_EQ(fs::exists(dir / entry.name), entry.stays) << entry.name;
    }
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(dir / "launcher.ini.0123abcd47.tmp"));
    EXPECT_EQ(readFile(dir / "elsewhere"), "kept");
#endif
}

TEST(UserFile, RefusesFoldersAndFilesTooLargeToBeOurs) {
    TempDir dir;
    fs::create_directories(dir / "folder.ini");
    writeFile(dir / "huge.ini", std::string(kUserFileLimit + 1, 'x'));
    writeFile(dir / "largest.ini", std::string(kUserFileLimit, 'x'));
    struct Case {
        fs::path path;
        UserFileRead read;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "folder.ini", UserFileRead::Failed, "it is a folder, not a file"},
        {dir / "huge.ini", UserFileRead::Failed, "it is larger than 1 MiB, more than such a file can hold"},
        {dir / "largest.ini", UserFileRead::Read, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        std::string reason;
        EXPECT_EQ(readUserFile(c.path, text, reason), c.read) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    // A file that is there but could not be read is never replaced.
    std::string reason;
    bool asked = false;
    EXPECT_EQ(rewriteUserFile(
                  dir / "huge.ini",
                  [&](const std::optional<std::string>&) {
                      asked = true;
                      return std::string("small");
                  },
                  reason),
              UserFileSave::Unreadable);
    EXPECT_FALSE(asked);
    EXPECT_EQ(fs::file_size(dir / "huge.ini"), kUserFileLimit + 1);
    EXPECT_EQ(userFileProblem(UserFileSave::Unreadable, dir / "huge.ini", reason, "nothing is saved"),
              "Cannot read " + (dir / "huge.ini").string() +
                  ": it is larger than 1 MiB, more than such a file can hold; nothing is saved.");
}

#ifndef _WIN32

// A path with a line break, a tab or a quote (names Windows refuses) keeps the message on one line,
// whichever way the save failed.
TEST(UserFile, TheProblemShowsThePathEscaped) {
    TempDir dir;
    const struct {
        const char* folder;
        const char* shown;
        bool unreadable; // a folder in the file's place, else a file in its folder's
    } cases[] = {
        {"line\nbreak", "line\\nbreak", true},
        {"tab\there", "tab\\there", false},
        {"say \"hi\"", "say \\\"hi\\\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const fs::path file = dir / fs::path(c.folder) / "settings.ini";
        if (c.unreadable) {
            fs::create_directories(file);
        } else {
            writeFile(file.parent_path(), "a file where the folder belongs\n");
        }
        std::string reason;
        const UserFileSave outcome = rewriteUserFile(
            file, [](const std::optional<std::string>&) { return std::string("x"); }, reason);
        EXPECT_EQ(outcome, c.unreadable ? UserFileSave::Unreadable : UserFileSave::Unwritten);
        const std::string shown = dir.path().string() + "/" + c.shown + "/settings.ini";
        EXPECT_EQ(userFileProblem(outcome, file, reason, "nothing is saved"),
                  c.unreadable ? "Cannot read " + shown + ": " + reason + "; nothing is saved."
                               : "Cannot save " + shown + ": " + reason + ".");
    }
}

TEST(UserFile, APipeOrADeviceIsRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    const std::pair<fs::path, std::string> cases[] = {
        {dir / "pipe.ini", "it is a named pipe, not a file"},
        {dir / "zero.ini", "it is a device, not a file"},
    };
    for (const auto& [path, expected] : cases) {
        const auto began = std::chrono::steady_clock::now();
        std::string text;
        std::string reason;
        EXPECT_EQ(readUserFile(path, text, reason), UserFileRead::Failed) << path;
        EXPECT_EQ(reason, expected) << path;
        EXPECT_TRUE(text.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << path;

        // Saving over them is refused as well, and they stay what they were.
        EXPECT_FALSE(replaceUserFile(path, "text", reason)) << path;
        // Nor does any other whole-file read wait on them or read without end.
        EXPECT_FALSE(readWholeFile(path)) << path;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.ini"));
    EXPECT_TRUE(fs::is_symlink(dir / "zero.ini"));
}

// Looked at, never opened: opening is what a pipe's writer or some devices
// wait for. A writer blocked on the pipe is still blocked once the read and
// the save have been refused.
TEST(UserFile, APipeIsRefusedWithoutBeingOpened) {
    TempDir dir;
    const fs::path pipe = dir / "settings.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::atomic<bool> releasing{false};
    std::atomic<bool> openedByTheCode{false};
    std::thread writer([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC); // until a reader opens it
        openedByTheCode = !releasing;
        if (fd >= 0) {
            ::close(fd);
        }
    });
    // Time for the writer to reach its open; were it late, the test could only pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string text;
    std::string reason;
    EXPECT_EQ(readUserFile(pipe, text, reason), UserFileRead::Failed);
    EXPECT_EQ(reason, "it is a named pipe, not a file");
    EXPECT_EQ(rewriteUserFile(
                  pipe, [](const std::optional<std::string>&) { return std::string("x"); }, reason),
              UserFileSave::Unreadable);
    // And for a writer the code let through to set its flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    releasing = true;
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    ::close(reader);
    EXPECT_FALSE(openedByTheCode);
}

TEST(UserFile, APlantedTemporaryLinkIsNeverFollowed) {
    TempDir dir;
    writeFile(dir / "victim", "precious\n");
    writeFile(dir / "prefs" / "settings.ini", "old\n");
    // The name a save of fixed temporary name would use.
    fs::create_symlink(dir / "victim", dir / "prefs" / "settings.ini.tmp");
    std::string reason;
    ASSERT_TRUE(replaceUserFile(dir / "prefs" / "settings.ini", "new\n", reason)) << reason;
    EXPECT_EQ(readFile(dir / "prefs" / "settings.ini"), "new\n");
    EXPECT_EQ(readFile(dir / "victim"), "precious\n");
    EXPECT_TRUE(fs::is_symlink(dir / "prefs" / "settings.ini.tmp"));
    EXPECT_EQ(namesIn(dir / "prefs"), (std::vector<std::string>{"settings.ini", "settings.ini.tmp"}));
}

TEST(UserFile, AUsersLinkStaysAndWhatItLeadsToIsReplaced) {
    TempDir dir;
    writeFile(dir / "dotfiles" / "settings.ini", "old\n");
    ::chmod((dir / "dotfiles" / "settings.ini").c_str(), 0600);
    fs::create_directories(dir / "prefs");
    // A relative link to a relative link, as dot-file managers make them.
    fs::create_symlink("../dotfiles/settings.ini", dir / "prefs" / "middle.ini");
    fs::create_symlink("middle.ini", dir / "prefs" / "settings.ini");
    std::string reason;
    ASSERT_TRUE(replaceUserFile(dir / "prefs" / "settings.ini", "new\n", reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(dir / "prefs" / "settings.ini"));
    EXPECT_TRUE(fs::is_symlink(dir / "prefs" / "middle.ini"));
    EXPECT_EQ(readFile(dir / "dotfiles" / "settings.ini"), "new\n");
    EXPECT_EQ(fs::status(dir / "dotfiles" / "settings.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(namesIn(dir / "dotfiles"), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(namesIn(dir / "prefs"), (std::vector<std::string>{"middle.ini", "settings.ini"}));

    // A link that leads nowhere yet makes the file it names.
    fs::create_symlink("../dotfiles/launcher.ini", dir / "prefs" / "launcher.ini");
    ASSERT_TRUE(replaceUserFile(dir / "prefs" / "launcher.ini", "made\n", reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(dir / "prefs" / "launcher.ini"));
    EXPECT_EQ(readFile(dir / "dotfiles" / "launcher.ini"), "made\n");
}

TEST(UserFile, ALinkToSomethingElseThanAFileIsRefused) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "folder", dir / "to-folder.ini");
    fs::create_symlink("/dev/null", dir / "to-null.ini");
    fs::create_symlink("loop-b.ini", dir / "loop-a.ini");
    fs::create_symlink("loop-a.ini", dir / "loop-b.ini");
    const std::pair<fs::path, std::string> cases[] = {
        {dir / "to-folder.ini",
         "it leads to " + (dir / "folder").string() + ", which is a folder, not a file"},
        {dir / "to-null.ini", "it leads to /dev/null, which is a device, not a file"},
        {dir / "loop-a.ini", "its links lead round in a loop"},
    };
    for (const auto& [path, expected] : cases) {
        std::string reason;
        EXPECT_FALSE(replaceUserFile(path, "text", reason)) << path;
        EXPECT_EQ(reason, expected) << path;
        EXPECT_TRUE(fs::is_symlink(path)) << path;
    }
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(UserFile, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
    test::SmallDisk disk(1 << 20);
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    writeFile(disk.path() / "launcher.ini", "disc=/old.iso\n");
    disk.fill();
    std::string reason;
    EXPECT_FALSE(replaceUserFile(disk.path() / "launcher.ini", std::string(8192, 'x'), reason));
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_EQ(readFile(disk.path() / "launcher.ini"), "disc=/old.iso\n");
    EXPECT_EQ(namesIn(disk.path()), (std::vector<std::string>{"filler", "launcher.ini"}));
}

#endif

} // namespace
} // namespace vlm::base
