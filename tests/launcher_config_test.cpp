#include "base/user_file.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"
#include "ui/settings.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <thread>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;

using test::ScopedVariable;
using test::TempDir;

void expectConfig(const LauncherConfig& actual, const LauncherConfig& expected, const std::string& context) {
    EXPECT_EQ(actual.disc, expected.disc) << context;
    EXPECT_EQ(actual.workspace, expected.workspace) << context;
    EXPECT_EQ(actual.jobs, expected.jobs) << context;
}

TEST(LauncherConfig, ParsesTheKnownKeysAndIgnoresTheRest) {
    struct Case {
        std::string text;
        LauncherConfig expected;
    };
    const Case cases[] = {
        {"", {}},
        {"disc=/games/ashen.iso\nworkspace=/work/Velmora\njobs=6\n",
         {"/games/ashen.iso", "/work/Velmora", 6}},
        {"jobs=6\nworkspace=/w\ndisc=/d", {"/d", "/w", 6}},
        {"jobs=abc\n", {"", "", 0}},
        {"jobs=12abc\n", {"", "", 12}},
        {"jobs= 7\n", {"", "", 7}},
        {"jobs=-3\n", {"", "", -3}},
        {"jobs=\n", {"", "", 0}},
        {"jobs=99999999999\n", {"", "", INT_MAX}},
        {"jobs=-99999999999\n", {"", "", INT_MIN}},
        {"Disc=/a\nDISC=/b\ndisc =/c\n disc=/d\n", {}},
        {"disc==/x.iso\n", {"=/x.iso", "", 0}},
        {"disc=/first.iso\ndisc=/second.iso\n", {"/second.iso", "", 0}},
        {"disc= spaced name.iso \n", {" spaced name.iso ", "", 0}},
        {"disc=/dos.iso\r\nworkspace=/w\r\njobs=4\r\n", {"/dos.iso", "/w", 4}},
        {"disc=/a\rb\r\r\n", {"/a\rb\r", "", 0}},
        {"no equals sign\n\n=orphan value\nunknown=1\nworkspace=/ok\n", {"", "/ok", 0}},
        {"disc=/a=b=c\n", {"/a=b=c", "", 0}},
        {std::string("\0disc=x\nworkspace=\xff\0\xfe\njobs=3", 28), {"", std::string("\xff\0\xfe", 3), 3}},
    };
    for (const Case& c : cases) {
        expectConfig(parseConfig(c.text), c.expected, c.text);
    }
}

TEST(LauncherConfig, FormatWritesThreeLinesWithoutBreaksInThePaths) {
    EXPECT_EQ(formatConfig({}), "disc=\nworkspace=\njobs=0\n");
    EXPECT_EQ(formatConfig({"/games/a\nb.iso", "\r\n/work\r", -2}),
              "disc=/games/ab.iso\nworkspace=/work\njobs=-2\n");
}

TEST(LauncherConfig, AnyContentParsesAndSurvivesARoundTrip) {
    std::mt19937 random(20261230);
    const std::string alphabet =
        std::string("disc=workspace=jobs=-+0123456789 \r\n\t", 36) + std::string("\0\xff", 2);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 200, ' ');
        for (char& c : text) {
            c = random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        }
        const LauncherConfig parsed = parseConfig(text);
        LauncherConfig clean = parsed;
        std::erase(clean.disc, '\r');
        std::erase(clean.workspace, '\r');
        expectConfig(parseConfig(formatConfig(parsed)), clean, "round " + std::to_string(round));
    }
}

LauncherConfig load(const std::filesystem::path& file, std::string* reason = nullptr) {
    std::string why;
    LauncherConfig config = loadConfig(file, why);
    if (reason != nullptr) {
        *reason = why;
    }
    return config;
}

base::UserFileSave save(const LauncherConfig& config, const std::filesystem::path& file) {
    std::string reason;
    return saveConfig(config, file, reason);
}

TEST(LauncherConfig, FileRoundTripAndFailuresAreReported) {
    TempDir dir;
    const std::filesystem::path file = dir / "launcher.ini";
    std::string reason;
    expectConfig(load(file, &reason), {}, "no file yet");
    EXPECT_EQ(reason, "");

    EXPECT_EQ(save({"/games/line\nbreak.iso", "/work", 5}, file), base::UserFileSave::Saved);
    EXPECT_EQ(test::readFile(file), "disc=/games/linebreak.iso\nworkspace=/work\njobs=5\n");
    expectConfig(load(file), {"/games/linebreak.iso", "/work", 5}, "read back");

    EXPECT_EQ(save({"", "", 0}, file), base::UserFileSave::Saved);
    expectConfig(load(file), {}, "content replaced");

    test::writeFile(dir / "plain-file", "");
    EXPECT_EQ(save({"/d", "/w", 1}, dir / "plain-file" / "launcher.ini"), base::UserFileSave::Unwritten);
    expectConfig(load(dir / "plain-file" / "launcher.ini"), {}, "unwritable");
    expectConfig(load(dir.path(), &reason), {}, "a folder");
    EXPECT_EQ(reason, "it is a folder, not a file");
    EXPECT_EQ(save({"/d", "/w", 1}, dir.path()), base::UserFileSave::Unreadable);
}

#ifndef _WIN32
// Killed at any moment of a save, the saver leaves the old text or the new one,
// never a cut or empty file.
TEST(LauncherConfig, AKillDuringSavesLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const std::filesystem::path file = dir / "launcher.ini";
    const std::string first = "/games/" + std::string(6000, 'a') + ".iso";
    const std::string second = "/games/" + std::string(9000, 'b') + ".iso";
    ASSERT_EQ(save({first, "/work", 4}, file), base::UserFileSave::Saved);
    std::mt19937 random(20261230);
    for (int round = 0; round < 150; ++round) {
        test::RunningProgram saver({VLM_SAVE_LOOP_EXE, file.string(), first, second});
        ASSERT_TRUE(saver.waitFor("saving", 10)) << saver.output();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        saver.signal(SIGKILL);
        EXPECT_EQ(saver.wait(), -1) << saver.output();
        const LauncherConfig read = load(file);
        ASSERT_TRUE(read.disc == first || read.disc == second)
            << "round " << round << ": " << test::readFile(file).size() << " bytes";
        ASSERT_EQ(read.jobs, 4) << "round " << round;
    }
    // A kill between the temporary's creation and its rename leaves that
    // temporary, under a name of its own; the file itself is always whole.
    RecordProperty("temporaries left by 150 kills",
                   static_cast<int>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                  std::filesystem::directory_iterator())) -
                       1);
}
#endif

TEST(LauncherConfig, LivesInThePreferenceFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names the preference folder through the shell, not a variable";
#endif
    TempDir dir;
    {
        const ScopedVariable data("XDG_DATA_HOME", dir.path().string());
        const std::filesystem::path file = configPath();
        EXPECT_EQ(file, dir / "Velmora" / "Launcher" / "launcher.ini");
        EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));

        EXPECT_EQ(save({"/games/ashen.iso", "/work", 3}, file), base::UserFileSave::Saved);
        EXPECT_EQ(test::readFile(file), "disc=/games/ashen.iso\nworkspace=/work\njobs=3\n");
        expectConfig(load(file), {"/games/ashen.iso", "/work", 3}, "through configPath");
    }
    const ScopedVariable noData("XDG_DATA_HOME", std::nullopt);
    const ScopedVariable noHome("HOME", std::nullopt);
    EXPECT_EQ(configPath(), "vlm-launcher.ini");
}

TEST(LauncherConfig, SaysWhereTheFilesWentWithoutAPreferenceFolder) {
    EXPECT_EQ(fallbackLocationNote("/prefs/launcher.ini", "/prefs/settings.ini"), "");
    const std::filesystem::path here = std::filesystem::current_path();
    const std::string both = "No preference folder could be made, so your choices are kept in " +
                             (here / "vlm-launcher.ini").string() + " and the game's settings in " +
                             (here / "velmora-settings.ini").string() + ".";
    EXPECT_EQ(fallbackLocationNote(kFallbackConfigFile, ui::kFallbackSettingsFile), both);
    EXPECT_NE(fallbackLocationNote("/prefs/launcher.ini", ui::kFallbackSettingsFile), "");
}

TEST(LauncherConfig, DefaultGamesFolderIsBelowTheHomeFolder) {
    struct Case {
        std::optional<std::string> home;
        std::optional<std::string> userProfile;
        std::string folder;
    };
#ifdef _WIN32
    const Case cases[] = {
        {"/home/unix-tools", "C:\\Users\\player", "C:\\Users\\player\\Velmora"},
        {"C:\\Users\\player\\", std::nullopt, "C:\\Users\\player\\Velmora"},
        {"C:\\Users\\home", "", "C:\\Users\\home\\Velmora"},
        {std::nullopt, std::nullopt, "Velmora"},
    };
#else
    const Case cases[] = {
        {"/home/player", "/ignored", "/home/player/Velmora"},
        {"/home/player/", std::nullopt, "/home/player/Velmora"},
        {std::nullopt, "/users/player", "/users/player/Velmora"},
        {"", "/users/player", "/users/player/Velmora"},
        {std::nullopt, std::nullopt, "Velmora"},
    };
#endif
    for (const Case& c : cases) {
        const ScopedVariable home("HOME", c.home);
        const ScopedVariable userProfile("USERPROFILE", c.userProfile);
        EXPECT_EQ(defaultGamesFolder(), c.folder) << c.home.value_or("(unset)");
    }
}

TEST(LauncherConfig, JobsFollowMemoryAndProcessors) {
    struct Case {
        int cores;
        int gibibytes;
        int jobs;
    };
    const Case cases[] = {
        {16, 8, 8}, {4, 32, 4}, {0, 16, 1}, {8, 1, 1}, {8, 0, 1}, {-1, -1, 1}, {1, 1, 1}, {12, 12, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jobsFor(c.cores, c.gibibytes), c.jobs) << c.cores << " cores, " << c.gibibytes << " GiB";
    }
    EXPECT_GE(defaultJobs(), 1);
}

// The checkout's workspace is the folder above the tree, however the tree was named.
TEST(CheckoutWorkspace, IsTheFolderAboveTheTreeHoweverItIsNamed) {
    test::TempDir dir;
    const fs::path games = fs::canonical(dir.path());
    fs::create_directories(games / "a" / "b");
    fs::create_directories(games / "elsewhere" / "tree");
    std::error_code linkError;
    fs::create_directory_symlink(games / "elsewhere" / "tree", games / "link", linkError);
    const test::ScopedCurrentPath here(games / "a" / "b");
    struct Case {
        const char* repo;
        fs::path workspace;
    };
    const Case cases[] = {
        {".", games / "a"},
        {"./", games / "a"},
        {"../b/", games / "a"},
        {"../../a/b", games / "a"},
        {"../../link", games / "elsewhere"},
    };
    for (const Case& c : cases) {
        if (linkError && std::string_view(c.repo).find("link") != std::string_view::npos) {
            continue; // no links on this system
        }
        EXPECT_EQ(checkoutWorkspace(c.repo), c.workspace) << c.repo;
    }
    EXPECT_EQ(checkoutWorkspace(games / "a" / "b"), games / "a");
    EXPECT_EQ(defaultWorkspace(false, "."), pathUtf8(games / "a"));
    EXPECT_EQ(defaultWorkspace(true, "."), defaultGamesFolder());
}

TEST(JobsToRun, KeepsAPositiveCountUpToTheCap) {
    EXPECT_EQ(jobsToRun(3), std::min(3, maxJobs()));
    EXPECT_EQ(jobsToRun(std::numeric_limits<int>::max()), maxJobs());
    EXPECT_EQ(jobsToRun(0), defaultJobs());
    EXPECT_EQ(jobsToRun(-5), defaultJobs());
    EXPECT_EQ(maxJobs() % 4, 0);
}

TEST(LeadingInteger, ReadsLikeAtoiButSaturates) {
    const std::pair<const char*, int> cases[] = {
        {"12x", 12},
        {"  7", 7},
        {"abc", 0},
        {"", 0},
        {"-3", -3},
        {"99999999999", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
        {"999999999999999999999999", std::numeric_limits<int>::max()}};
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(leadingInteger(text), value) << text;
    }
}

} // namespace
} // namespace vlm::launcher
