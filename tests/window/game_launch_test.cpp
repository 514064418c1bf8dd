// Starting the built game from the Play page, with the sample game: built once
// for the whole program (it takes a while) into folders whose names hold spaces.

#include "headless_ui.h"
#include "launcher/foundation/paths.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/window/game_launch.h"
#include "launcher/window/launcher_app.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;

// The sample tree, its disc under a name with spaces, and a workspace that the
// sample was built into, or why that could not be done.
struct SampleGame {
    test::TempDir dir;
    fs::path repo = dir / "source";
    fs::path disc = dir / "My Discs" / "Ashen Crown (USA).iso";
    fs::path workspace = dir / "Games Folder";
    std::string problem;
};

std::string prepareSample(SampleGame& game) {
    for (const char* tool : {"sh", "xorriso", "python3", "cmake", "ninja", "c++"}) {
        if (!test::findOnPath(tool)) {
            return std::string(tool) + " is not installed";
        }
    }
    const test::ProgramResult prepared = test::runProgram(
        {"sh", std::string(VLM_SOURCE_DIR) + "/sample/prepare.sh", pathUtf8(game.dir.path())});
    if (prepared.exitCode != 0) {
        return "sample/prepare.sh failed: " + prepared.out + prepared.err;
    }
    fs::create_directories(game.disc.parent_path());
    fs::rename(game.dir / "disc.iso", game.disc);
    const std::string sdl = VLM_SDL3_DIR;
    const test::ProgramResult built = test::runProgram(
        {pathUtf8(test::launcherExe()), "--build", "--repo", pathUtf8(game.repo), "--disc",
         pathUtf8(game.disc), "--workspace", pathUtf8(game.workspace), "--jobs", "8"},
        {}, sdl.empty() ? std::vector<std::string>{} : std::vector<std::string>{"SDL3_DIR=" + sdl});
    return built.exitCode == 0 ? std::string() : "the sample build failed: " + built.out + built.err;
}

// Waits up to 20 s for the game to write its last line into vlm.log.
std::string gameOutput(const fs::path& workspace) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text = test::readFile(gameLog(workspace));
        if (text.find("checksum: ") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
}

// The sample is built once, so the steps run one after the other on that build.
TEST(GameLaunch, StartsTheCurrentBuildOnlyWithItsOutputInVlmLog) {
    SampleGame sample;
    const std::string problem = prepareSample(sample);
    if (problem.find("not installed") != std::string::npos) {
        GTEST_SKIP() << problem;
    }
    ASSERT_EQ(problem, "");
    // With folders, a launcher.ini and a settings file of its own: the user's stay untouched.
    const test::ScopedVariable home{"HOME", pathUtf8(sample.dir / "home")};
    const test::ScopedVariable data{"XDG_DATA_HOME", pathUtf8(sample.dir / "data")};
    const test::ScopedVariable settings{"VLM_SETTINGS_FILE", pathUtf8(sample.dir / "settings.ini")};
    ui::test::HeadlessUi ui;
    SystemEffects system(nullptr);
    LauncherApp app(sample.repo, std::nullopt, system,
                    LauncherConfig{pathUtf8(sample.disc), pathUtf8(sample.workspace), 8},
                    sample.dir / "launcher.ini");
    // The disc is identified on a thread; a frame takes it over.
    const auto identified = [&] {
        while (app.discIdentifier.running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ui.frame([&] { app.updateFrame(); });
    };
    identified();
    ASSERT_EQ(app.page, Page::Play);
    const fs::path log = gameLog(sample.workspace);
    {
        SCOPED_TRACE("first start");
        app.launchError = "an earlier failure";
        app.launchGame();
        EXPECT_EQ(app.launchError, "");
        const std::string output = gameOutput(sample.workspace);
        // The paths with spaces arrive whole, each as one argument.
        EXPECT_NE(output.find("boot: " + pathUtf8(extractedDisc(sample.workspace) / "SLUS_990.17") + "\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("iso: " + pathUtf8(sample.disc) + "\n"), std::string::npos) << output;

        // The Play page's line: the sample quits at once with exit code 0, on
        // purpose, which is no failure.
        GameStatus status;
        for (int i = 0; i < 400 && status.kind != GameStatus::Kind::Ended; ++i) {
            app.game.poll(app.now);
            status = app.game.status(app.now);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(status.kind, GameStatus::Kind::Ended);
        EXPECT_EQ(status.text, "The game has ended.");
        EXPECT_EQ(app.game.status(app.now + 1).text, status.text);
    }
    {
        SCOPED_TRACE("a second start empties the log first");
        test::writeFile(log, std::string(100000, 'x'));
        app.launchGame();
        ASSERT_EQ(app.launchError, "");
        const std::string output = gameOutput(sample.workspace);
        EXPECT_EQ(output.find("xxxxxxxx"), std::string::npos);
        EXPECT_NE(output.find("checksum: "), std::string::npos) << output;
        EXPECT_EQ(output.find("checksum: "), output.rfind("checksum: ")) << output;
    }
    {
        SCOPED_TRACE("the game file is gone");
        fs::remove(log);
        const fs::path game = gamePath(sample.repo);
        fs::rename(game, sample.dir / "game-aside");
        app.launchGame();
        fs::rename(sample.dir / "game-aside", game);
        EXPECT_TRUE(app.launchError.starts_with("Build again: ")) << app.launchError;
    }
    {
        SCOPED_TRACE("another disc");
        const fs::path other = sample.dir / "other.iso";
        fs::copy_file(sample.disc, other);
        app.setDisc(pathUtf8(other));
        identified();
        app.launchGame();
        EXPECT_EQ(app.launchError,
                  "Build again: the game was built from another release or disc, or its files are "
                  "missing from " +
                      pathUtf8(extractedDisc(sample.workspace)) + ".");
    }
    {
        SCOPED_TRACE("a preview");
        app.setDisc(pathUtf8(sample.disc));
        identified();
        app.showPreview(Preview::Play);
        app.launchError = "an earlier failure";
        app.launchGame();
        EXPECT_EQ(app.launchError, "");
    }
    // None of the refused starts ran the game.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(log));
}

TEST(GameArguments, FourArgumentsWithTheDiscAsConfigured) {
    EXPECT_EQ(
        gameArguments("/src/tree", "/Games/My Games", "/Discs/Ashen Crown (USA).iso"),
        (std::vector<std::string>{pathUtf8(gamePath("/src/tree")),
                                  pathUtf8(fs::path("/Games/My Games") / "Extracted_Usa" / "SLUS_990.17"),
                                  "--iso=/Discs/Ashen Crown (USA).iso", "--gs=sdlgpu"}));
}

} // namespace
} // namespace vlm::launcher
