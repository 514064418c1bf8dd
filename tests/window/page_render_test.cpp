// The headless page renders, run as a user runs them: the launcher on a virtual
// X display with whatever Vulkan driver the machine has (lavapipe here). Where
// there is no Xvfb or no Vulkan driver the launcher exits 77 and the tests
// skip. The preview images stay in the build folder for a person to look at.

#include "launcher/foundation/paths.h"
#include "launcher/window/page_render.h"
#include "png_read.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using ui::test::Picture;
using ui::test::pictureFault;
using ui::test::readPng;

constexpr const char* kPreviewNames[] = {"disc-empty",
                                         "disc-ready",
                                         "tools-ready",
                                         "tools-missing",
                                         "options",
                                         "building",
                                         "build-failed",
                                         "play",
                                         "build-out-of-memory",
                                         "build-disk-full",
                                         "build-missing-piece",
                                         "build-tool-crashed",
                                         "build-unfinished"};
constexpr const char* kPassLine = "PASS: launcher preview drew every page";
constexpr int kWidth = 1180;
constexpr int kHeight = 780;

// The launcher on a virtual display; the user's remembered choices stay out of it.
test::ProgramResult runHeadless(const std::vector<std::string>& arguments, const test::TempDir& home,
                                std::vector<std::string> setEnv = {}) {
    std::vector<std::string> args = {VLM_HEADLESS_SCRIPT, pathUtf8(test::launcherExe())};
    args.insert(args.end(), arguments.begin(), arguments.end());
    setEnv.push_back("XDG_DATA_HOME=" + pathUtf8(home.path()));
    return test::runProgram(args, home.path(), setEnv);
}

// The render modes never save the user's choices: no launcher.ini, no settings.ini,
// neither in the preference folders nor in the working folder.
std::vector<std::string> savedChoices(const fs::path& home) {
    std::vector<std::string> saved;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
        const std::string name = pathUtf8(entry.path().filename());
        if (name.ends_with("launcher.ini") || name.ends_with("settings.ini")) {
            saved.push_back(pathUtf8(entry.path()));
        }
    }
    return saved;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : test::splitLines(text)) {
        if (line.starts_with(prefix)) {
            found.push_back(line);
        }
    }
    return found;
}

// Where the picture cannot be read back, nothing is written from memory the GPU
// never filled, and the run fails; an empty folder asks for no file at all.
TEST(CapturePage, NoPictureFailsWithoutWriting) {
    test::TempDir folder;
    PageCapture capture; // no device, no texture: the read-back cannot be set up
    capturePage(capture, "", "nothing");
    EXPECT_EQ(capture.failed, 0);
    capturePage(capture, pathUtf8(folder / "pages"), "page");
    EXPECT_EQ(capture.failed, 1);
    EXPECT_FALSE(fs::exists(folder / "pages" / "page.png"));
}

TEST(PageRender, SmokeDrawsEveryPreviewWithoutWriting) {
    test::TempDir home;
    const test::ProgramResult run = runHeadless({"--smoke"}, home);
    if (run.exitCode == 77) {
        GTEST_SKIP() << "no display or Vulkan driver: " << run.err;
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test::splitLines(run.out), std::vector<std::string>{kPassLine}) << run.err;
    EXPECT_TRUE(linesStartingWith(run.err, "FAIL").empty()) << run.err;
}

TEST(PageRender, PreviewWritesEveryStateAsADistinctOpaquePage) {
    test::TempDir home;
    const fs::path folder = fs::path(VLM_PREVIEW_DIR);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const test::ProgramResult run = runHeadless({"--preview", pathUtf8(folder)}, home);
    if (run.exitCode == 77) {
        GTEST_SKIP() << "no display or Vulkan driver: " << run.err;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(linesStartingWith(run.out, "wrote ").size(), std::size(kPreviewNames)) << run.out;
    EXPECT_EQ(linesStartingWith(run.out, kPassLine).size(), 1u) << run.out;

    std::vector<Picture> images;
    for (const char* name : kPreviewNames) {
        SCOPED_TRACE(name);
        const std::optional<Picture> image = readPng(pathUtf8(folder / (std::string(name) + ".png")));
        ASSERT_TRUE(image);
        EXPECT_EQ(pictureFault(*image, kWidth, kHeight), "");
        images.push_back(*image);
    }
    EXPECT_EQ(savedChoices(home.path()), std::vector<std::string>{});
    for (std::size_t a = 0; a < images.size(); ++a) {
        for (std::size_t b = a + 1; b < images.size(); ++b) {
            EXPECT_NE(images[a].rgba, images[b].rgba) << kPreviewNames[a] << " and " << kPreviewNames[b];
        }
    }
}

TEST(PageRender, UnwritableFolderFailsEveryPage) {
    test::TempDir home;
    // A folder below a regular file cannot be made, not even by root.
    test::writeFile(home / "occupied", "not a folder");
    const test::ProgramResult run =
        runHeadless({"--preview", pathUtf8(home / "occupied" / "previews")}, home);
    if (run.exitCode == 77) {
        GTEST_SKIP() << "no display or Vulkan driver: " << run.err;
    }
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> failures = linesStartingWith(run.err, "FAIL: could not save ");
    ASSERT_EQ(failures.size(), std::size(kPreviewNames)) << run.err;
    EXPECT_NE(failures[0].find("disc-empty.png: "), std::string::npos) << failures[0];
    EXPECT_TRUE(linesStartingWith(run.out, "PASS").empty()) << run.out;
    EXPECT_TRUE(linesStartingWith(run.out, "wrote ").empty()) << run.out;
}

TEST(PageRender, NoVulkanDriverExits77) {
    test::TempDir home;
    const std::string noDriver = pathUtf8(home / "no-such-icd.json");
    const test::ProgramResult run =
        runHeadless({"--smoke"}, home, {"VK_ICD_FILENAMES=" + noDriver, "VK_DRIVER_FILES=" + noDriver});
    EXPECT_EQ(run.exitCode, 77) << run.out << run.err;
    EXPECT_TRUE(linesStartingWith(run.out, "PASS").empty()) << run.out;
}

TEST(PageRender, SnapshotOfTheSampleShowsTheRealPages) {
    test::TempDir home;
    const fs::path work = home / "sample";
    const test::ProgramResult prepared =
        test::runProgram({"sh", std::string(VLM_SOURCE_DIR) + "/sample/prepare.sh", pathUtf8(work)});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.out << prepared.err;
    // Remembered choices that the command line overrides for this run only.
    const fs::path remembered = home / "Velmora" / "Launcher" / "launcher.ini";
    const std::string rememberedText = "disc=/elsewhere/other.iso\njobs=3\n";
    test::writeFile(remembered, rememberedText);
    const fs::path folder = fs::path(VLM_SNAPSHOT_DIR);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const test::ProgramResult run =
        runHeadless({"--snapshot", pathUtf8(folder), "--preview", pathUtf8(home / "ignored"), "--repo",
                     pathUtf8(work / "source"), "--disc", pathUtf8(work / "disc.iso"), "--workspace",
                     pathUtf8(home / "games")},
                    home);
    if (run.exitCode == 77) {
        GTEST_SKIP() << "no display or Vulkan driver: " << run.err;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(linesStartingWith(run.out, "PASS").empty()) << run.out;
    EXPECT_FALSE(fs::exists(home / "ignored")) << "--snapshot wins over --preview";
    EXPECT_EQ(test::readFile(remembered), rememberedText);
    EXPECT_EQ(savedChoices(home.path()), std::vector<std::string>{pathUtf8(remembered)});
    std::vector<Picture> images;
    for (const char* name : {"live-disc", "live-tools", "live-options"}) {
        SCOPED_TRACE(name);
        const std::optional<Picture> image = readPng(pathUtf8(folder / (std::string(name) + ".png")));
        ASSERT_TRUE(image);
        EXPECT_EQ(pictureFault(*image, kWidth, image->height), "");
        images.push_back(*image);
    }
    EXPECT_NE(images[0].rgba, images[1].rgba);
    EXPECT_NE(images[1].rgba, images[2].rgba);
}

} // namespace
} // namespace vlm::launcher
