// The quiet world of previews and headless renders, given real objects to act
// on: nothing starts, opens, is read or is written.

#include "held_run.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "launcher/window/effects.h"
#include "support/test_support.h"
#include "ui/settings.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;

TEST(QuietEffects, StartOpenReadAndWriteNothing) {
    const test::TempDir dir;
    QuietEffects quiet;

    Installer installer(dir / "install.log");
    const fs::path ran = dir / "ran";
    const InstallAction install{
        "Install",
        "",
        {pathUtf8(test::writeFakeTool(dir / "installer", "touch '" + pathUtf8(ran) + "'"))},
        false};
    EXPECT_FALSE(quiet.startInstall(installer, install, {}));
    EXPECT_FALSE(installer.state()->running);
    EXPECT_FALSE(installer.state()->finished);

    const test::HeldRun held;
    Pipeline pipeline(held.steps());
    PipelineOptions options;
    options.repo = dir.path();
    options.workspace = dir / "games";
    EXPECT_FALSE(quiet.startBuild(pipeline, options, {}));
    EXPECT_FALSE(pipeline.snapshot().running);

    std::string error;
    EXPECT_EQ(
        quiet.startGame(dir.path(), {dir / "games", "", dir / "disc.iso"}, pathUtf8(dir / "disc.iso"), error),
        nullptr);
    EXPECT_EQ(error, "");

    std::string reason;
    EXPECT_FALSE(quiet.saveChoices({.disc = "disc.iso", .workspace = "games", .jobs = 2},
                                   dir / "launcher.ini", reason));
    ui::Settings settings;
    settings.scale = 2;
    EXPECT_FALSE(quiet.savePicture(pathUtf8(dir / "settings.ini"), settings, reason));
    EXPECT_FALSE(fs::exists(dir / "launcher.ini"));
    EXPECT_FALSE(fs::exists(dir / "settings.ini"));

    ui::Settings stored;
    stored.scale = 3;
    ASSERT_TRUE(ui::saveSettings(pathUtf8(dir / "stored.ini"), stored));
    ui::Settings read;
    EXPECT_TRUE(quiet.loadSettings(pathUtf8(dir / "stored.ini"), read, reason));
    EXPECT_EQ(read, ui::Settings{});
    EXPECT_EQ(reason, "");

    // A link counts as opened, so no page offers it to copy; dialogs pick nothing.
    EXPECT_TRUE(quiet.openUrl("file:///nowhere"));
    const auto picks = std::make_shared<DialogPicks>();
    quiet.openDiscDialog(picks);
    quiet.openWorkspaceDialog(picks, pathUtf8(dir.path()));
    const DialogPicks::Picked picked = picks->take();
    EXPECT_FALSE(picked.disc || picked.workspace || picked.discFailure || picked.workspaceFailure);

    // Nothing ran later either.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(ran));
}

} // namespace
} // namespace vlm::launcher
