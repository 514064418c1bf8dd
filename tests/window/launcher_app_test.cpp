// LauncherApp on a Dear ImGui context without a window or GPU: start-up, drops,
// the page-flow rules, the per-frame bookkeeping, the dialog hand-over, saving,
// shutdown and the footer.

#include "headless_app.h"
#include "launcher/build_stages.h"
#include "launcher/disc_stages.h"
#include "launcher/launcher_config.h"
#include "launcher/paths.h"
#include "support/fake_compiler.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFakeTool;
using test::writeFile;
using Status = StageState::Status;

// Where the frame puts these at 1180 x 780 with the 17 px font.
constexpr ImVec2 kOptionsEntry(140, 260);
constexpr ImVec2 kBackButton(347, 704);
constexpr ImVec2 kContinueButton(1066, 704);

ToolReport reportWith(bool ready) {
    ToolReport report;
    report.checks.push_back({.name = "C++ compiler", .purpose = "Compiles the game", .found = ready});
    return report;
}

LauncherConfig withDisc(std::string disc) {
    LauncherConfig config;
    config.disc = std::move(disc);
    return config;
}

template <typename Condition>
bool waitUntil(Condition condition, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// A source tree whose hashes describe one disc image, a second file that is no
// disc at all, and a user's folders of their own for every test.
class LauncherAppTest : public HeadlessAppTest {
protected:
    static void SetUpTestSuite() {
        shared = new test::TempDir;
        std::string reason;
        const std::optional<test::DiscFixture> made = test::discFixture("boot2", "boot2.iso", reason);
        if (!made) {
            imageError = new std::string(reason);
            return;
        }
        fs::copy_file(made->image, discImage());
        test::writeSourceTree(source(), test::hashesJson(fs::file_size(discImage()), "", {}));
        writeFile(*shared / "notes.txt", "not a disc");
    }
    static void TearDownTestSuite() {
        delete shared;
        delete imageError;
    }
    void SetUp() override {
        if (imageError != nullptr) {
            GTEST_SKIP() << "cannot make a disc image: " << *imageError;
        }
    }

    static fs::path source() { return *shared / "source"; }
    static fs::path discImage() { return *shared / "disc.iso"; }
    static std::string disc() { return pathUtf8(discImage()); }
    static std::string notADisc() { return pathUtf8(*shared / "notes.txt"); }

    fs::path settingsIni() const { return dir / "settings.ini"; }
    std::string workspace() const { return pathUtf8(dir / "games"); }

    LauncherApp& start(LauncherConfig commandLine = {}, bool persist = true) {
        if (commandLine.workspace.empty()) {
            commandLine.workspace = workspace();
        }
        app.emplace(source(), std::nullopt, nullptr, commandLine, persist, launcherIni());
        return *app;
    }

    // What a finished build of `from` leaves behind.
    void markBuilt(const BuiltFrom& from) {
        writeFile(builtMarker(source()),
                  pathUtf8(from.workspace) + "\n" + from.release + "\n" + pathUtf8(from.disc) + "\n");
        writeFile(gamePath(source()), "");
        writeFile(extractedDisc(from.workspace) / "SLUS_990.17", "");
    }

    // Only the bookkeeping at the start of a frame, so its one-shot requests
    // are seen before a page takes them.
    void update() {
        ui.frame([this] { app->updateFrame(); });
    }

    static inline test::TempDir* shared = nullptr;
    static inline std::string* imageError = nullptr;
};

TEST_F(LauncherAppTest, StartsOnThePageTheRememberedDiscAllows) {
    struct Case {
        const char* name;
        std::string remembered;
        std::string commandLine;
        bool built;
        Page page;
        bool discLoaded;
    };
    const Case cases[] = {
        {"recognised and built", disc(), "", true, Page::Play, true},
        {"recognised, not built", disc(), "", false, Page::Tools, true},
        {"gone", pathUtf8(dir / "gone.iso"), "", false, Page::Disc, false},
        {"not a disc", notADisc(), "", false, Page::Disc, true},
        {"command line wins", pathUtf8(dir / "gone.iso"), disc(), false, Page::Tools, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(source() / "build");
        writeFile(launcherIni(), formatConfig({.disc = c.remembered, .workspace = workspace(), .jobs = 3}));
        if (c.built) {
            markBuilt({dir / "games", "", discImage()});
        }
        LauncherApp& launcher = start(withDisc(c.commandLine));
        EXPECT_EQ(launcher.page, c.page);
        EXPECT_EQ(launcher.disc.has_value(), c.discLoaded);
        EXPECT_EQ(launcher.config.jobs, 3);
        app.reset();
    }
    fs::remove_all(source() / "build");
}

TEST_F(LauncherAppTest, DefaultsFillWhatNothingChose) {
    app.emplace(source(), std::nullopt, nullptr, LauncherConfig{}, true, launcherIni());
    EXPECT_EQ(app->config.workspace, pathUtf8(source().parent_path()));
    EXPECT_GE(app->config.jobs, 1);
    EXPECT_EQ(app->config.jobs, defaultJobs());
    EXPECT_EQ(app->settingsPath, pathUtf8(settingsIni()));
    app.reset();

    start({"", "", 5});
    EXPECT_EQ(app->config.jobs, 5);
    EXPECT_EQ(app->config.workspace, workspace());
}

TEST_F(LauncherAppTest, DropsLoadADiscExceptDuringABuild) {
    LauncherApp& launcher = start();
    launcher.tools.check.publish(reportWith(true));
    launcher.setDisc(disc());
    launcher.page = Page::Build;

    SDL_Event event{};
    event.type = SDL_EVENT_DROP_BEGIN;
    launcher.handleEvent(event);
    EXPECT_TRUE(launcher.dragging);

    std::string dropped = notADisc();
    event.type = SDL_EVENT_DROP_FILE;
    event.drop.data = dropped.c_str();
    launcher.pipeline.running = true; // a build is under way
    launcher.handleEvent(event);
    EXPECT_FALSE(launcher.dragging);
    EXPECT_EQ(launcher.page, Page::Build);
    EXPECT_EQ(launcher.config.disc, disc());
    EXPECT_TRUE(launcher.disc->recognised);
    launcher.pipeline.running = false;

    launcher.handleEvent(event);
    EXPECT_EQ(launcher.page, Page::Disc);
    EXPECT_EQ(launcher.config.disc, dropped);
    ASSERT_TRUE(launcher.disc);
    EXPECT_FALSE(launcher.disc->recognised);
    EXPECT_FALSE(launcher.disc->problem.empty());
    EXPECT_EQ(loadConfig(launcherIni()).disc, dropped);

    event.drop.data = nullptr;
    launcher.page = Page::Tools;
    launcher.handleEvent(event);
    EXPECT_EQ(launcher.page, Page::Tools);
}

TEST_F(LauncherAppTest, PagesOpenInOrderWhileTheFirstCheckRuns) {
    // The check's first probe waits for the gate, so the check is still running.
    const fs::path gate = dir / "gate";
    const test::FakeCompiler compiler(dir / "home" / ".local" / "bin",
                                      "wait-for '" + pathUtf8(gate) + "'; print \"c++ 12.2.0\"");
    LauncherApp& launcher = start(withDisc(disc()));
    ASSERT_TRUE(launcher.tools.check.running());
    EXPECT_EQ(launcher.page, Page::Tools);
    for (const Page page : {Page::Options, Page::Build, Page::Play}) {
        launcher.goTo(page);
        EXPECT_EQ(launcher.page, Page::Tools);
        EXPECT_FALSE(launcher.pageReachable(page));
    }
    launcher.goTo(Page::Disc);
    EXPECT_EQ(launcher.page, Page::Disc);
    launcher.goTo(Page::Tools);
    EXPECT_EQ(launcher.page, Page::Tools);

    // The same through the frame: a greyed entry ignores the click, "Back" steps back at once.
    const auto drawn = [this] {
        app->draw();
        return false;
    };
    ui.click(kOptionsEntry, drawn);
    EXPECT_EQ(launcher.page, Page::Tools);
    ui.click(kBackButton, drawn);
    EXPECT_EQ(launcher.page, Page::Disc);
    ui.click(kContinueButton, drawn);
    EXPECT_EQ(launcher.page, Page::Tools);
    writeFile(gate, "");
    launcher.tools.check.wait();

    launcher.tools.check.publish(reportWith(true));
    launcher.goTo(Page::Options);
    EXPECT_EQ(launcher.page, Page::Options);
    launcher.goTo(Page::Play); // not built
    EXPECT_EQ(launcher.page, Page::Options);
    EXPECT_FALSE(launcher.pageReachable(static_cast<Page>(5)));
}

TEST_F(LauncherAppTest, WhatCountsAsDone) {
    LauncherApp& launcher = start();
    launcher.tools.check.publish(reportWith(false));
    EXPECT_FALSE(launcher.pageDone(Page::Disc));
    EXPECT_FALSE(launcher.pageDone(Page::Tools));
    EXPECT_TRUE(launcher.pageDone(Page::Options));
    EXPECT_FALSE(launcher.pageDone(Page::Build));

    launcher.setDisc(disc());
    launcher.tools.check.publish(reportWith(true));
    markBuilt(launcher.builtFrom());
    launcher.now = 10;
    EXPECT_TRUE(launcher.pageDone(Page::Disc));
    EXPECT_TRUE(launcher.pageDone(Page::Tools));
    EXPECT_TRUE(launcher.pageDone(Page::Build));
    EXPECT_FALSE(launcher.pageDone(Page::Play));
    launcher.pipeline.running = true; // never counted done, and the disk is not asked, while it runs
    EXPECT_FALSE(launcher.pageDone(Page::Build));
    launcher.pipeline.running = false;

    // A preview is built exactly when it shows the Play page.
    launcher.live = false;
    for (const Page page : {Page::Build, Page::Play}) {
        launcher.page = page;
        EXPECT_EQ(launcher.pageDone(Page::Build), page == Page::Play);
        EXPECT_FALSE(launcher.pageDone(Page::Play));
    }
    fs::remove_all(source() / "build");
}

TEST_F(LauncherAppTest, TheBuiltTestAsksTheDiskAtMostTwiceASecond) {
    LauncherApp& launcher = start(withDisc(disc()));
    launcher.tools.check.publish(reportWith(true));
    launcher.now = 100;
    EXPECT_FALSE(launcher.pageDone(Page::Build));
    markBuilt(launcher.builtFrom());
    launcher.now = 100.4;
    EXPECT_FALSE(launcher.pageDone(Page::Build)); // cached
    launcher.now = 100.6;
    EXPECT_TRUE(launcher.pageDone(Page::Build));
    fs::remove_all(source() / "build");
    launcher.now = 50; // a clock that went back asks again
    EXPECT_FALSE(launcher.pageDone(Page::Build));
}

TEST_F(LauncherAppTest, WithoutPersistNothingIsWritten) {
    ui::Settings saved;
    saved.scale = 3;
    ASSERT_TRUE(ui::saveSettings(pathUtf8(settingsIni()), saved));
    const std::string settingsText = readFile(settingsIni());

    LauncherApp& headless = start(withDisc(disc()), false);
    EXPECT_EQ(headless.settings.scale, 1u); // not even read
    headless.tools.check.publish(reportWith(true));
    headless.setDisc(notADisc());
    {
        std::lock_guard lock(headless.picks->mutex);
        headless.picks->disc = disc();
        headless.picks->workspace = pathUtf8(dir / "elsewhere");
    }
    frame();
    EXPECT_EQ(headless.config.disc, disc());
    EXPECT_EQ(headless.config.workspace, pathUtf8(dir / "elsewhere"));
    headless.writeGameSettings();
    headless.startBuild();
    EXPECT_FALSE(headless.pipeline.running);
    EXPECT_FALSE(fs::exists(launcherIni()));
    EXPECT_EQ(readFile(settingsIni()), settingsText);
    app.reset();

    LauncherApp& window = start(withDisc(disc()), true);
    EXPECT_EQ(window.settings.scale, 3u);
    window.setDisc(notADisc());
    EXPECT_EQ(loadConfig(launcherIni()).disc, notADisc());
}

TEST_F(LauncherAppTest, PicksArriveInTheNextFrame) {
    LauncherApp& launcher = start();
    launcher.pipeline.running = true; // a folder may change during a build; the build keeps its own
    // The callbacks take over the heap copy they were given and keep only the first path.
    const std::string second = pathUtf8(dir / "second");
    const char* folders[] = {"/games/first", second.c_str(), nullptr};
    onWorkspacePicked(new std::shared_ptr<DialogPicks>(launcher.picks), folders, 0);
    const std::string image = disc();
    const char* images[] = {image.c_str(), nullptr};
    onDiscPicked(new std::shared_ptr<DialogPicks>(launcher.picks), images, 0);
    EXPECT_EQ(launcher.picks.use_count(), 1);
    EXPECT_EQ(launcher.config.workspace, workspace());

    frame();
    EXPECT_EQ(launcher.config.workspace, "/games/first");
    EXPECT_EQ(loadConfig(launcherIni()).workspace, "/games/first");
    EXPECT_EQ(launcher.config.disc, disc());
    ASSERT_TRUE(launcher.disc);
    EXPECT_TRUE(launcher.disc->recognised);
    launcher.pipeline.running = false;

    // Cancelled and failed dialogs leave everything as it was.
    const char* none[] = {nullptr};
    onDiscPicked(new std::shared_ptr<DialogPicks>(launcher.picks), none, 0);
    onWorkspacePicked(new std::shared_ptr<DialogPicks>(launcher.picks), nullptr, -1);
    frame();
    EXPECT_EQ(launcher.config.workspace, "/games/first");
    EXPECT_EQ(launcher.config.disc, disc());

    // A callback after the window has gone still has its picks to write into.
    auto* late = new std::shared_ptr<DialogPicks>(launcher.picks);
    const std::weak_ptr<DialogPicks> picks = launcher.picks;
    app.reset();
    EXPECT_FALSE(picks.expired());
    onDiscPicked(late, images, 0);
    EXPECT_TRUE(picks.expired());
}

TEST_F(LauncherAppTest, TheEndOfARunMovesOnOrOpensTheLog) {
    struct Case {
        const char* name;
        bool succeeded;
        Page shown;
        Page after;
        bool details;
        bool cancelled = false;
    };
    const Case cases[] = {
        {"success on the Build page", true, Page::Build, Page::Play, false},
        {"success elsewhere", true, Page::Options, Page::Options, false},
        {"failure", false, Page::Build, Page::Build, true},
        // The user stopped it: nothing to explain, so the log stays as it was.
        {"cancelled", false, Page::Build, Page::Build, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherApp& launcher = start();
        launcher.page = c.shown;
        launcher.pipeline.running = true;
        update();
        launcher.pipeline.succeeded = c.succeeded;
        launcher.pipeline.cancelRequested = c.cancelled;
        launcher.pipeline.running = false;
        update();
        EXPECT_EQ(launcher.run().cancelled, c.cancelled);
        EXPECT_EQ(launcher.page, c.after);
        EXPECT_EQ(launcher.buildLog.showDetails, c.details);
        EXPECT_EQ(launcher.buildLog.scrollToEnd, c.details);

        // Once only: the user may go back to the finished run and close its log.
        launcher.page = c.shown;
        launcher.buildLog.showDetails = false;
        launcher.buildLog.scrollToEnd = false;
        update();
        EXPECT_EQ(launcher.page, c.shown);
        EXPECT_FALSE(launcher.buildLog.showDetails);
        app.reset();
    }
}

TEST_F(LauncherAppTest, ARealRunThatFailsOpensTheLog) {
    LauncherApp& launcher = start(withDisc(disc()));
    launcher.tools.check.publish(reportWith(true));
    launcher.page = Page::Build;
    launcher.startBuild(); // the sample tree has nothing to build with
    EXPECT_TRUE(fs::exists(launcherIni()));
    EXPECT_TRUE(fs::exists(settingsIni()));
    ASSERT_TRUE(waitUntil([&] { return !launcher.pipeline.running; }, 60));
    update();
    EXPECT_FALSE(launcher.pipeline.succeeded);
    EXPECT_TRUE(launcher.buildLog.showDetails);
    EXPECT_TRUE(launcher.buildLog.scrollToEnd);
    EXPECT_EQ(launcher.page, Page::Build);
}

TEST_F(LauncherAppTest, AnEndedInstallLooksAtTheToolsAgain) {
    LauncherApp& launcher = start();
    launcher.tools.check.publish(reportWith(false));
    InstallState& install = *launcher.tools.installer.state();
    install.waiting = true; // Apple's installer is still at work
    install.finished = true;
    frame();
    EXPECT_FALSE(install.finished);
    EXPECT_TRUE(launcher.tools.awaitingInstaller);
    ASSERT_TRUE(waitUntil([&] { return !launcher.tools.check.running(); }));

    struct Poll {
        const char* name;
        ToolCheck compiler;
        bool stillWaiting;
    };
    const Poll polls[] = {
        {"compiler missing", {.name = "C++ compiler", .found = false}, true},
        {"compiler with a problem", {.name = "C++ compiler", .found = true, .problem = "too old"}, true},
        {"compiler usable", {.name = "C++ compiler", .found = true}, false},
    };
    for (const Poll& poll : polls) {
        SCOPED_TRACE(poll.name);
        ToolReport report;
        report.checks.push_back(poll.compiler);
        launcher.tools.check.publish(report);
        frame(1.0f); // under 5 s since the last look: nothing happens
        EXPECT_FALSE(launcher.tools.check.running());
        frame(5.0f);
        EXPECT_EQ(launcher.tools.awaitingInstaller, poll.stillWaiting);
        EXPECT_EQ(launcher.tools.check.running(), poll.stillWaiting);
        launcher.tools.check.wait();
    }
}

TEST_F(LauncherAppTest, ClosingDuringAnInstallWaitsAboutTwoSeconds) {
    const fs::path pidFile = dir / "pid";
    const fs::path installer = writeFakeTool(dir / "installer", "pid '" + pathUtf8(pidFile) + "'; sleep 30");
    LauncherApp& launcher = start();
    launcher.runInstall({"Install", "", {pathUtf8(installer)}, false});
    const std::shared_ptr<InstallState> install = launcher.tools.installer.state();
    ASSERT_TRUE(install->running);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(pidFile) && !readFile(pidFile).empty(); }));
    launcher.tools.check.wait(); // closing also waits for the tool check, which is not what this measures

    const auto began = std::chrono::steady_clock::now();
    app.reset();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(waited, 2.5);
    EXPECT_TRUE(install->stop);
    test::endProcess(std::stol(readFile(pidFile)));
}

TEST_F(LauncherAppTest, TheFooterFollowsThePageAndTheBuild) {
    using Buttons = std::vector<std::pair<std::string, bool>>; // label, enabled
    const auto shown = [](const LauncherApp& launcher) {
        Buttons buttons;
        for (const FooterButton& button : launcher.footerButtons()) {
            buttons.emplace_back(button.label, button.enabled);
        }
        return buttons;
    };
    LauncherApp& launcher = start();
    launcher.tools.check.publish(reportWith(false));
    EXPECT_FALSE(launcher.backShown());
    EXPECT_EQ(shown(launcher), (Buttons{{"Continue", false}}));
    launcher.setDisc(disc());
    EXPECT_EQ(shown(launcher), (Buttons{{"Continue", true}}));
    launcher.page = Page::Tools;
    EXPECT_TRUE(launcher.backShown());
    EXPECT_EQ(shown(launcher), (Buttons{{"Continue", false}}));
    launcher.tools.check.publish(reportWith(true));
    EXPECT_EQ(shown(launcher), (Buttons{{"Continue", true}}));
    launcher.page = Page::Options;
    EXPECT_EQ(shown(launcher), (Buttons{{"Continue", true}}));
    launcher.page = Page::Play;
    EXPECT_TRUE(launcher.backShown());
    EXPECT_EQ(shown(launcher), Buttons{});

    launcher.page = Page::Build;
    EXPECT_EQ(shown(launcher), (Buttons{{"Show details", true}, {"Start building", true}}));
    launcher.pipeline.running = true; // no way back while it runs
    EXPECT_FALSE(launcher.backShown());
    launcher.pipeline.running = false;

    // The preview's stages decide when the window is not live.
    launcher.live = false;
    launcher.preview.stages[Stage::CheckDisc].status = Status::Done;
    launcher.preview.stages[Stage::CopyDisc].status = Status::Running;
    launcher.buildLog.showDetails = true;
    EXPECT_EQ(shown(launcher), (Buttons{{"Hide details", true}, {"Cancel", true}}));
    launcher.preview.stages[Stage::CopyDisc].status = Status::Failed;
    EXPECT_EQ(shown(launcher), (Buttons{{"Hide details", true}, {"Build again", true}}));
    EXPECT_TRUE(launcher.backShown());
}

TEST_F(LauncherAppTest, EveryPageDrawsAtTheSmallestWindowSize) {
    LauncherApp& launcher = start(withDisc(disc()));
    launcher.tools.check.publish(reportWith(true));
    ImGui::GetIO().DisplaySize = ImVec2(900, 640);
    for (std::size_t i = 0; i < kPageCount; ++i) {
        launcher.page = static_cast<Page>(i);
        for (int n = 0; n < 3; ++n) {
            frame();
        }
        EXPECT_EQ(launcher.page, static_cast<Page>(i));
    }
}

} // namespace
} // namespace vlm::launcher
