// LauncherApp on a Dear ImGui context without a window or GPU: start-up, drops,
// the page-flow rules, the per-frame bookkeeping, the dialog hand-over, saving,
// shutdown and the footer.

#include "base/text.h"
#include "base/user_file.h"
#include "headless_app.h"
#include "held_run.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/stages/build_stages.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/window/failure_actions.h"
#include "launcher/window/file_url.h"
#include "support/fake_compiler.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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
constexpr ImVec2 kContinueButton(1066, 704); // and "Start building"
// And the pages' buttons that reach outside the window.
constexpr ImVec2 kBrowseButton(714, 418);
constexpr ImVec2 kChooseAnotherButton(404, 435);
constexpr ImVec2 kInstallButton(404, 330);
constexpr ImVec2 kCopyCommandButton(1063, 402);
constexpr ImVec2 kChangeWorkspaceButton(633, 302);
constexpr ImVec2 kJobsSliderEnd(1060, 396);
constexpr ImVec2 kScale2x(776, 541);
constexpr ImVec2 kCopyLogButton(359, 510);
constexpr ImVec2 kOpenLogFolderButton(492, 510);
constexpr ImVec2 kReportButton(652, 510);
constexpr ImVec2 kPlayButton(714, 390);
constexpr ImVec2 kGameFilesButton(609, 475);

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
        test::writeSourceTree(source(),
                              test::hashesJson(fs::file_size(discImage()), std::string(64, '0'), {}));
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

    // `held` takes the place of the product's build; the app talks to the
    // system unless `effects` is given.
    LauncherApp& start(LauncherConfig commandLine = {}, const test::HeldRun* held = nullptr,
                       Effects* effects = nullptr) {
        if (commandLine.workspace.empty()) {
            commandLine.workspace = workspace();
        }
        app.emplace(source(), std::nullopt, effects != nullptr ? *effects : system, commandLine,
                    launcherIni(), held != nullptr ? held->steps() : productSteps());
        awaitDisc();
        return *app;
    }

    // A disc is identified on a thread; a frame takes it over.
    void awaitDisc() {
        ASSERT_TRUE(waitUntil([this] { return !app->discIdentifier.running(); }));
        update();
    }

    LauncherConfig savedConfig() const {
        std::string reason;
        return loadConfig(launcherIni(), reason);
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

    // Starts the held run and sees it under way.
    void startHeld(LauncherApp& launcher) {
        launcher.startBuild();
        ASSERT_TRUE(launcher.building());
    }

    // Ends the held run as told and waits for its end.
    void endHeld(LauncherApp& launcher, const test::HeldRun& held, bool succeed) {
        held.end(succeed);
        ASSERT_TRUE(launcher.pipeline.wait(std::chrono::seconds(10)));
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
    app.emplace(source(), std::nullopt, system, LauncherConfig{}, launcherIni());
    EXPECT_EQ(app->config.workspace, pathUtf8(source().parent_path()));
    EXPECT_GE(app->config.jobs, 1);
    EXPECT_EQ(app->config.jobs, defaultJobs());
    EXPECT_EQ(app->settingsPath, pathUtf8(settingsIni()));
    app.reset();

    start({"", "", 5});
    EXPECT_EQ(app->config.jobs, 5);
    EXPECT_EQ(app->config.workspace, workspace());
}

// "--repo ." with nothing remembered: the copy must land beside the tree, never
// in the current folder or inside the tree.
TEST_F(LauncherAppTest, TheDefaultWorkspaceIsTheFolderAboveARelativeTree) {
    const test::ScopedCurrentPath here(source());
    for (const char* repo : {".", "./", "../source/"}) {
        app.emplace(repo, std::nullopt, system, LauncherConfig{}, launcherIni());
        EXPECT_EQ(app->config.workspace, pathUtf8(fs::canonical(shared->path()))) << repo;
        app.reset();
    }
}

TEST_F(LauncherAppTest, DropsLoadADiscExceptDuringABuild) {
    const test::HeldRun held;
    LauncherApp& launcher = start({}, &held);
    launcher.tools.check.publish(reportWith(true));
    launcher.setDisc(disc());
    awaitDisc();
    launcher.page = Page::Build;

    SDL_Event event{};
    event.type = SDL_EVENT_DROP_BEGIN;
    launcher.handleEvent(event);
    EXPECT_TRUE(launcher.dragging);

    std::string dropped = notADisc();
    event.type = SDL_EVENT_DROP_FILE;
    event.drop.data = dropped.c_str();
    startHeld(launcher); // a build is under way
    launcher.handleEvent(event);
    EXPECT_FALSE(launcher.discIdentifier.running());
    EXPECT_FALSE(launcher.dragging);
    EXPECT_EQ(launcher.page, Page::Build);
    EXPECT_EQ(launcher.config.disc, disc());
    EXPECT_TRUE(launcher.disc->recognised);
    endHeld(launcher, held, false);

    launcher.handleEvent(event);
    EXPECT_EQ(launcher.page, Page::Disc);
    EXPECT_EQ(launcher.config.disc, dropped);
    awaitDisc();
    ASSERT_TRUE(launcher.disc);
    EXPECT_FALSE(launcher.disc->recognised);
    EXPECT_FALSE(launcher.disc->problem.empty());
    EXPECT_EQ(savedConfig().disc, dropped);

    event.drop.data = nullptr;
    launcher.page = Page::Tools;
    launcher.handleEvent(event);
    EXPECT_EQ(launcher.page, Page::Tools);
}

// Every road a disc comes by is identified off the main thread; during a
// build only a dialog's pick, asked for before it, is taken.
TEST_F(LauncherAppTest, EachRoadForADiscAndWhatABuildRefuses) {
    struct Case {
        const char* name;
        DiscRoad road;
        bool duringBuild;
        bool taken;
    };
    const Case cases[] = {
        {"dialog", DiscRoad::Dialog, false, true},
        {"drop", DiscRoad::Drop, false, true},
        {"typed", DiscRoad::Typed, false, true},
        {"dialog during a build", DiscRoad::Dialog, true, true},
        {"drop during a build", DiscRoad::Drop, true, false},
        {"typed during a build", DiscRoad::Typed, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::HeldRun held;
        LauncherApp& launcher = start(withDisc(notADisc()), &held);
        if (c.duringBuild) {
            startHeld(launcher);
        }
        EXPECT_EQ(launcher.setDisc(disc(), c.road), c.taken);
        awaitDisc();
        EXPECT_EQ(launcher.config.disc, c.taken ? disc() : notADisc());
        EXPECT_EQ(launcher.disc->recognised, c.taken);
        EXPECT_EQ(launcher.page, Page::Disc); // only the remembered disc opens a later page
        if (c.duringBuild) {
            endHeld(launcher, held, false);
        }
        app.reset();
    }
}

// The field that takes a typed path where no dialog opens closes once its disc is recognised.
TEST_F(LauncherAppTest, ATypedDiscClosesItsFieldOnceRecognised) {
    LauncherApp& launcher = start();
    for (const auto& [path, closes] : {std::pair{notADisc(), false}, std::pair{disc(), true}}) {
        SCOPED_TRACE(path);
        launcher.discPath.reason = "No file chooser opens here.";
        launcher.setDisc(path, DiscRoad::Typed);
        EXPECT_FALSE(launcher.discPath.reason.empty()); // not before it is known
        awaitDisc();
        EXPECT_EQ(launcher.discPath.reason.empty(), closes);
    }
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
    EXPECT_FALSE(launcher.pageReachable(static_cast<Page>(kPageCount)));

    // Going back needs no rule, and only goes back; the first page has none before it.
    launcher.backTo(Page::Build);
    EXPECT_EQ(launcher.page, Page::Options);
    launcher.back();
    EXPECT_EQ(launcher.page, Page::Tools);
    launcher.back();
    launcher.back();
    EXPECT_EQ(launcher.page, Page::Disc);
}

// Only the page that shows work going on keeps the frame loop drawing: the
// Tools page while the check runs, and no page once it has ended.
TEST_F(LauncherAppTest, OnlyThePageShowingWorkKeepsTheFramesComing) {
    const fs::path gate = dir / "gate";
    const test::FakeCompiler compiler(dir / "home" / ".local" / "bin",
                                      "wait-for '" + pathUtf8(gate) + "'; print \"c++ 12.2.0\"");
    LauncherApp& launcher = start(withDisc(disc()));
    ASSERT_TRUE(launcher.tools.check.running());
    launcher.now = 100; // long after any "Copied"
    for (const PageEntry& entry : kPages) {
        launcher.page = entry.page;
        EXPECT_EQ(launcher.motion(), entry.page == Page::Tools ? Motion::Working : Motion::Still)
            << entry.name;
    }
    writeFile(gate, "");
    launcher.tools.check.wait();
    for (const PageEntry& entry : kPages) {
        launcher.page = entry.page;
        EXPECT_EQ(launcher.motion(), Motion::Still) << entry.name;
    }
}

TEST_F(LauncherAppTest, WhatCountsAsDone) {
    const test::HeldRun held;
    LauncherApp& launcher = start({}, &held);
    launcher.tools.check.publish(reportWith(false));
    EXPECT_FALSE(launcher.pageDone(Page::Disc));
    EXPECT_FALSE(launcher.pageDone(Page::Tools));
    EXPECT_TRUE(launcher.pageDone(Page::Options));
    EXPECT_FALSE(launcher.pageDone(Page::Build));

    launcher.setDisc(disc());
    awaitDisc();
    launcher.tools.check.publish(reportWith(true));
    markBuilt(launcher.builtFrom());
    launcher.now = 10;
    EXPECT_TRUE(launcher.pageDone(Page::Disc));
    EXPECT_TRUE(launcher.pageDone(Page::Tools));
    EXPECT_TRUE(launcher.pageDone(Page::Build));
    EXPECT_FALSE(launcher.pageDone(Page::Play));
    startHeld(launcher); // never counted done, and the disk is not asked, while it runs
    EXPECT_FALSE(launcher.pageDone(Page::Build));
    endHeld(launcher, held, true);

    // A preview is built exactly when it shows the Play page.
    launcher.showPreview(Preview::Building);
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

TEST_F(LauncherAppTest, QuietEffectsReadAndWriteNothing) {
    ui::Settings saved;
    saved.scale = 3;
    ASSERT_TRUE(ui::saveSettings(pathUtf8(settingsIni()), saved));
    const std::string settingsText = readFile(settingsIni());

    LauncherApp& headless = start(withDisc(disc()), nullptr, &quiet);
    EXPECT_EQ(headless.settings.scale, 1u); // not even read
    headless.tools.check.publish(reportWith(true));
    headless.setDisc(notADisc());
    headless.picks->store([this](DialogPicks::Picked& picked) {
        picked.disc = disc();
        picked.workspace = pathUtf8(dir / "elsewhere");
    });
    frame();
    EXPECT_EQ(headless.config.disc, disc());
    EXPECT_EQ(headless.config.workspace, pathUtf8(dir / "elsewhere"));
    headless.writeGameSettings();
    headless.startBuild();
    EXPECT_FALSE(headless.building());
    EXPECT_FALSE(fs::exists(launcherIni()));
    EXPECT_EQ(readFile(settingsIni()), settingsText);
    app.reset();

    LauncherApp& window = start(withDisc(disc()));
    EXPECT_EQ(window.settings.scale, 3u);
    window.setDisc(notADisc());
    EXPECT_EQ(savedConfig().disc, notADisc());
}

TEST_F(LauncherAppTest, PicksArriveInTheNextFrame) {
    const test::HeldRun held;
    LauncherApp& launcher = start(withDisc(notADisc()), &held);
    startHeld(launcher); // a folder may change during a build; the build keeps its own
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
    EXPECT_EQ(savedConfig().workspace, "/games/first");
    EXPECT_EQ(launcher.config.disc, disc());
    awaitDisc(); // and identified in a later one
    ASSERT_TRUE(launcher.disc);
    EXPECT_TRUE(launcher.disc->recognised);
    endHeld(launcher, held, true);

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
        const test::HeldRun held;
        LauncherApp& launcher = start(withDisc(disc()), &held);
        launcher.page = c.shown;
        startHeld(launcher);
        update();
        if (c.cancelled) {
            launcher.now += 1; // past the guard against a double click's second press
            launcher.cancelBuild();
            ASSERT_TRUE(launcher.pipeline.wait(std::chrono::seconds(10)));
        } else {
            endHeld(launcher, held, c.succeeded);
        }
        update();
        EXPECT_EQ(launcher.runView().cancelled, c.cancelled);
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
    ASSERT_TRUE(launcher.pipeline.wait(std::chrono::seconds(60)));
    update();
    EXPECT_FALSE(launcher.runView().succeeded);
    EXPECT_TRUE(launcher.buildLog.showDetails);
    EXPECT_TRUE(launcher.buildLog.scrollToEnd);
    EXPECT_EQ(launcher.page, Page::Build);
}

// A launcher killed mid-build leaves its mark in the workspace; the next start
// says so, and the run it starts clears it.
TEST_F(LauncherAppTest, ABuildThatDidNotFinishIsSaidOnTheNextStart) {
    writeFile(dir / "games" / "launcher-running.txt", "");
    LauncherApp& launcher = start(withDisc(disc()));
    launcher.page = Page::Build;
    ASSERT_TRUE(launcher.runView().failure.has_value());
    EXPECT_EQ(launcher.runView().failure->kind, FailureKind::Interrupted);
    EXPECT_EQ(launcher.runView().errorCause, "");
    EXPECT_EQ(launcher.footerButtons().back().label, "Build again");

    launcher.tools.check.publish(reportWith(true));
    launcher.startBuild(); // the sample tree has nothing to build with
    ASSERT_TRUE(launcher.pipeline.wait(std::chrono::seconds(60)));
    EXPECT_FALSE(fs::exists(dir / "games" / "launcher-running.txt"));
    EXPECT_NE(test::readFile(dir / "games" / "launcher.log")
                  .find("The last build did not finish; this one goes on from where it stopped."),
              std::string::npos);
    const RunView after = launcher.runView();
    EXPECT_FALSE(after.failure && after.failure->kind == FailureKind::Interrupted);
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
    const test::HeldRun held;
    LauncherApp& launcher = start({}, &held);
    launcher.tools.check.publish(reportWith(false));
    EXPECT_FALSE(launcher.backShown());
    EXPECT_EQ(shown(launcher), (Buttons{{"Continue", false}}));
    launcher.setDisc(disc());
    awaitDisc();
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
    startHeld(launcher); // no way back while it runs
    EXPECT_FALSE(launcher.backShown());
    endHeld(launcher, held, false);

    // The stages of the run the window shows decide: here a canned one, as a preview's.
    PreviewRun canned;
    launcher.runs = &canned;
    canned.stages[Stage::CheckDisc].status = Status::Done;
    canned.stages[Stage::CopyDisc].status = Status::Running;
    launcher.buildLog.showDetails = true;
    EXPECT_EQ(shown(launcher), (Buttons{{"Hide details", true}, {"Cancel", true}}));
    canned.stages[Stage::CopyDisc].status = Status::Failed;
    EXPECT_EQ(shown(launcher), (Buttons{{"Hide details", true}, {"Build again", true}}));
    EXPECT_TRUE(launcher.backShown());
    app.reset(); // before the canned run it shows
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

// --- The world outside ---

// What the app asks of the world for a press, as the recording effects note it.
class OutsideTest : public LauncherAppTest {
protected:
    using Calls = std::vector<test::EffectCall>;

    // Stands for the problem report as the app makes it at the press.
    static inline const std::string kTheReport = "(the problem report)";

    test::EffectCall choices(int jobs) const {
        return {"saveChoices",
                {pathUtf8(launcherIni()),
                 formatConfig({.disc = disc(), .workspace = workspace(), .jobs = jobs})}};
    }
    static FailureCause wayOut(FailureAction action, int retryJobs, std::string folder) {
        FailureCause cause;
        cause.action = action;
        cause.retryJobs = retryJobs;
        cause.folder = std::move(folder);
        return cause;
    }
    test::EffectCall picture(int scale) const {
        return {"savePicture", {pathUtf8(settingsIni()), "scale " + std::to_string(scale)}};
    }

    // The disc recognised, the tools ready and 3 jobs; what the start-up asked is left out.
    LauncherApp& startRecorded() {
        LauncherApp& launcher = start({.disc = disc(), .workspace = "", .jobs = 3}, nullptr, &recorded);
        launcher.tools.check.wait();
        launcher.tools.check.publish(reportWith(true));
        recorded.take();
        return launcher;
    }

    // What was asked since the last look, against `expected`, the report made now.
    void expectAsked(const LauncherApp& launcher, Calls expected) {
        for (test::EffectCall& call : expected) {
            std::replace(call.arguments.begin(), call.arguments.end(), kTheReport, launcher.bugReport());
        }
        EXPECT_EQ(recorded.take(), expected);
    }
};

// Each button that reaches outside the window asks its effect, with what it is
// for; a preview talks to nobody, whatever is pressed.
TEST_F(OutsideTest, EachOutsideButtonAsksForItsEffect) {
    enum class Before : std::uint8_t { Nothing, NoDisc, ToolsMissing, OneJob, LogShown };
    ToolReport missing = reportWith(false);
    missing.command = "brew install cmake";
    missing.install = InstallAction{"Install with Homebrew", "", {"brew", "install", "cmake"}, false};
    const int most = mostJobsOffered();
    struct Case {
        const char* name;
        Page page;
        Before before;
        ImVec2 press;
        Calls asks;
    };
    const Case cases[] = {
        {"Browse...", Page::Disc, Before::NoDisc, kBrowseButton, {{"openDiscDialog", {}}}},
        {"Choose another disc...",
         Page::Disc,
         Before::Nothing,
         kChooseAnotherButton,
         {{"openDiscDialog", {}}}},
        {"the install offered",
         Page::Tools,
         Before::ToolsMissing,
         kInstallButton,
         {{"startInstall", {"Install with Homebrew", "brew", "install", "cmake"}}}},
        {"Copy beside the command",
         Page::Tools,
         Before::ToolsMissing,
         kCopyCommandButton,
         {{"setClipboard", {"brew install cmake"}}}},
        {"Change...",
         Page::Options,
         Before::Nothing,
         kChangeWorkspaceButton,
         {{"openWorkspaceDialog", {workspace()}}}},
        {"the jobs slider let go", Page::Options, Before::OneJob, kJobsSliderEnd,
         most > 1 ? Calls{choices(most)} : Calls{}},
        {"2x", Page::Options, Before::Nothing, kScale2x, {picture(2)}},
        {"Start building",
         Page::Build,
         Before::Nothing,
         kContinueButton,
         {choices(3), picture(1), {"startBuild", {disc(), workspace(), "3"}}}},
        {"Copy log", Page::Build, Before::LogShown, kCopyLogButton, {{"setClipboard", {kTheReport}}}},
        {"Open log folder",
         Page::Build,
         Before::LogShown,
         kOpenLogFolderButton,
         {{"openUrl", {fileUrl(workspace())}}}},
        {"Report a problem", Page::Build, Before::LogShown, kReportButton, {{"openUrl", {VLM_ISSUES_URL}}}},
        {"Play",
         Page::Play,
         Before::Nothing,
         kPlayButton,
         {picture(1), {"startGame", {pathUtf8(source()), disc()}}}},
        {"Game files",
         Page::Play,
         Before::Nothing,
         kGameFilesButton,
         {{"openUrl", {fileUrl(pathUtf8(extractedDisc(dir / "games")))}}}},
    };
    const auto drawn = [this] {
        app->draw();
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherApp& launcher = startRecorded();
        launcher.page = c.page;
        switch (c.before) {
        case Before::Nothing:
            break;
        case Before::NoDisc:
            launcher.disc.reset();
            break;
        case Before::ToolsMissing:
            launcher.tools.check.publish(missing);
            break;
        case Before::OneJob:
            launcher.config.jobs = 1;
            break;
        case Before::LogShown:
            launcher.buildLog.showDetails = true;
            break;
        }
        frame();
        frame();
        ui.click(c.press, drawn);
        expectAsked(launcher, c.asks);
        app.reset();
    }

    LauncherApp& launcher = startRecorded();
    for (std::size_t value = 0; value < kPreviewCount; ++value) {
        SCOPED_TRACE(previewName(static_cast<Preview>(value)));
        for (const Case& c : cases) {
            launcher.showPreview(static_cast<Preview>(value));
            launcher.buildLog.showDetails = true;
            frame();
            ui.click(c.press, drawn);
        }
        launcher.launchGame();
        launcher.startBuild();
        launcher.runInstall(*missing.install);
        launcher.setJobs(2, true);
        for (const FailureAction action : {FailureAction::BuildWithFewerJobs, FailureAction::OpenFolder,
                                           FailureAction::CheckTools, FailureAction::CopyReport}) {
            takeFailureAction(launcher, wayOut(action, 1, workspace()));
        }
        EXPECT_EQ(recorded.take(), Calls{});
    }
    EXPECT_FALSE(fs::exists(launcherIni()));
    EXPECT_FALSE(launcher.building());
    EXPECT_FALSE(launcher.pipeline.snapshot().cancelled); // a canned run's "Cancel" stops nothing
}

// A recognised failure's way out beside "Build again" asks for what it offers;
// "Check the tools again" is the window's own business.
TEST_F(OutsideTest, AFailuresWayOutAsksForWhatItOffers) {
    const std::string fullDisk = pathUtf8(dir / "full disk");
    const std::pair<FailureAction, Calls> cases[] = {
        {FailureAction::BuildWithFewerJobs,
         {choices(2), choices(2), picture(1), {"startBuild", {disc(), workspace(), "2"}}}},
        {FailureAction::OpenFolder, {{"openUrl", {fileUrl(fullDisk)}}}},
        {FailureAction::CopyReport, {{"setClipboard", {kTheReport}}}},
        {FailureAction::CheckTools, {}},
    };
    for (const auto& [action, asks] : cases) {
        SCOPED_TRACE(static_cast<int>(action));
        LauncherApp& launcher = startRecorded();
        launcher.page = Page::Build;
        takeFailureAction(launcher, wayOut(action, 2, fullDisk));
        expectAsked(launcher, asks);
        EXPECT_EQ(launcher.page, action == FailureAction::CheckTools ? Page::Tools : Page::Build);
        launcher.tools.check.wait();
        app.reset();
    }
}

// --- The user's files ---

TEST_F(LauncherAppTest, TheGamesOwnChangesSurviveTheLaunchersSaves) {
    ui::Settings atStart;
    atStart.volume = 40;
    ASSERT_TRUE(ui::saveSettings(pathUtf8(settingsIni()), atStart));
    LauncherApp& launcher = start(withDisc(disc()));

    // The game's menu (F1) writes the file while the launcher stays open.
    ui::Settings game = atStart;
    game.volume = 10;
    game.show_fps = true;
    game.controls.keyboard = false;
    ASSERT_TRUE(ui::saveSettings(pathUtf8(settingsIni()), game));

    launcher.settings.scale = 2;
    launcher.settings.aspect = ui::AspectMode::Ratio16x9;
    launcher.writeGameSettings();
    ui::Settings expected = game;
    expected.scale = 2;
    expected.aspect = ui::AspectMode::Ratio16x9;
    EXPECT_EQ(readFile(settingsIni()), ui::serializeSettings(expected));
    EXPECT_EQ(launcher.settings, expected);
    EXPECT_EQ(launcher.settingsProblem, "");
}

TEST_F(LauncherAppTest, ASettingsFileThatCannotBeReadIsKeptAndTheReasonShown) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"too large",
         [](const fs::path& file) { writeFile(file, std::string(base::kUserFileLimit + 1, ';')); },
         "it is larger than 1 MiB, more than such a file can hold"},
        {"a folder", [](const fs::path& file) { writeFile(file / "keep", "x"); },
         "it is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(settingsIni());
        c.make(settingsIni());
        const auto before = fs::last_write_time(settingsIni());
        LauncherApp& launcher = start(withDisc(disc()));
        const std::string said = "Cannot read " + pathUtf8(settingsIni()) + ": " + c.reason +
                                 "; the picture settings are not saved.";
        EXPECT_EQ(launcher.settingsProblem, said);
        // The controls still work for this run; nothing replaces the file.
        launcher.page = Page::Options;
        frame();
        launcher.settings.scale = 3;
        launcher.writeGameSettings();
        launcher.launchGame();
        EXPECT_EQ(launcher.settings.scale, 3u);
        EXPECT_EQ(launcher.settingsProblem, said);
        EXPECT_EQ(fs::last_write_time(settingsIni()), before);
        app.reset();
    }
    EXPECT_EQ(readFile(settingsIni() / "keep"), "x");
}

TEST_F(LauncherAppTest, FailedSavesSayWhichFileAndWhy) {
    writeFile(dir / "plain", "a file where a folder should be");
    const test::ScopedVariable settings("VLM_SETTINGS_FILE", pathUtf8(dir / "plain" / "settings.ini"));
    app.emplace(source(), std::nullopt, system,
                LauncherConfig{.disc = "", .workspace = workspace(), .jobs = 0},
                dir / "plain" / "launcher.ini");
    EXPECT_EQ(app->configProblem, "");
    app->setDisc(disc());
    app->writeGameSettings();
    const std::pair<std::string, fs::path> said[] = {{app->configProblem, dir / "plain" / "launcher.ini"},
                                                     {app->settingsProblem, dir / "plain" / "settings.ini"}};
    for (const auto& [problem, file] : said) {
#ifdef _WIN32
        EXPECT_TRUE(problem.starts_with("Cannot save " + pathUtf8(file) + ": ")) << problem;
#else
        EXPECT_EQ(problem, "Cannot save " + pathUtf8(file) + ": Not a directory.");
#endif
    }
    EXPECT_EQ(readFile(dir / "plain"), "a file where a folder should be");
    // "Start building" saves both files too: the Build page says what failed.
    app->page = Page::Build;
    const std::string drawn = drawnText();
    for (const auto& [problem, file] : said) {
        EXPECT_NE(drawn.find(problem), std::string::npos) << drawn;
    }
}

TEST_F(LauncherAppTest, ALauncherIniWrittenOnWindowsReadsItsValues) {
    writeFile(launcherIni(), "disc=" + disc() + "\r\nworkspace=" + workspace() + "\r\njobs=3\r\n");
    app.emplace(source(), std::nullopt, system, LauncherConfig{}, launcherIni());
    awaitDisc();
    EXPECT_EQ(app->config.disc, disc());
    EXPECT_EQ(app->config.workspace, workspace());
    EXPECT_EQ(app->config.jobs, 3);
    ASSERT_TRUE(app->disc);
    EXPECT_TRUE(app->disc->recognised);
    EXPECT_EQ(app->page, Page::Tools);
}

#ifndef _WIN32

TEST_F(LauncherAppTest, ALinkedLauncherIniStaysALinkToTheFileItNames) {
    writeFile(dir / "dotfiles" / "launcher.ini", "jobs=2\n");
    fs::create_symlink("dotfiles/launcher.ini", launcherIni());
    LauncherApp& launcher = start();
    EXPECT_EQ(launcher.config.jobs, 2);
    launcher.setDisc(disc());
    EXPECT_TRUE(fs::is_symlink(launcherIni()));
    EXPECT_EQ(readFile(dir / "dotfiles" / "launcher.ini"),
              formatConfig({.disc = disc(), .workspace = workspace(), .jobs = 2}));
    EXPECT_EQ(launcher.configProblem, "");

    // One that leads to something other than a file is refused and kept.
    fs::remove(launcherIni());
    fs::create_symlink("/dev/null", launcherIni());
    launcher.setDisc(notADisc());
    EXPECT_EQ(launcher.configProblem, "Cannot read " + pathUtf8(launcherIni()) +
                                          ": it is a device, not a file; the disc, workspace and jobs "
                                          "chosen here are not remembered.");
    EXPECT_EQ(fs::read_symlink(launcherIni()), "/dev/null");
}

TEST_F(LauncherAppTest, APipeOrADeviceInPlaceOfTheFilesIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(launcherIni().c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", settingsIni());
    LauncherApp& launcher = start(withDisc(disc()));
    EXPECT_EQ(launcher.configProblem, "Cannot read " + pathUtf8(launcherIni()) +
                                          ": it is a named pipe, not a file; the disc, workspace and jobs "
                                          "chosen here are not remembered.");
    EXPECT_EQ(launcher.settingsProblem,
              "Cannot read " + pathUtf8(settingsIni()) +
                  ": it is a device, not a file; the picture settings are not saved.");
    launcher.writeGameSettings();
    EXPECT_TRUE(fs::is_fifo(launcherIni()));
    EXPECT_TRUE(fs::is_symlink(settingsIni()));
}

#endif

// The remembered disc, and with it the hash file, is looked at off the main
// thread: the constructor leaves it to a frame to take over.
TEST_F(LauncherAppTest, TheFirstFrameDoesNotWaitForTheRememberedDisc) {
    writeFile(launcherIni(), formatConfig({.disc = disc(), .workspace = workspace(), .jobs = 2}));
    app.emplace(source(), std::nullopt, system, LauncherConfig{}, launcherIni());
    EXPECT_FALSE(app->disc);
    EXPECT_EQ(app->page, Page::Disc);
    awaitDisc();
    ASSERT_TRUE(app->disc);
    EXPECT_TRUE(app->disc->recognised);
    EXPECT_EQ(app->page, Page::Tools);
}

// A disc chosen while the remembered one is still being looked at wins.
TEST_F(LauncherAppTest, ADiscChosenMeanwhileReplacesTheRememberedOne) {
    writeFile(launcherIni(), formatConfig({.disc = disc(), .workspace = workspace(), .jobs = 2}));
    app.emplace(source(), std::nullopt, system, LauncherConfig{}, launcherIni());
    app->setDisc(notADisc());
    awaitDisc();
    ASSERT_TRUE(app->disc);
    EXPECT_FALSE(app->disc->recognised);
    EXPECT_EQ(app->config.disc, notADisc());
    EXPECT_EQ(app->page, Page::Disc);
}

#ifndef _WIN32

TEST_F(LauncherAppTest, ADiscNamedOnTheCommandLineShowsWhatADropShows) {
    ASSERT_EQ(::mkfifo((dir / "pipe.iso").c_str(), 0644), 0);
    fs::create_directories(dir / "folder.iso");
    for (const fs::path& path : {dir / "pipe.iso", dir / "folder.iso", fs::path("/dev/zero")}) {
        SCOPED_TRACE(path);
        LauncherApp& launcher = start(withDisc(pathUtf8(path)));
        ASSERT_TRUE(launcher.disc);
        const std::string shown = launcher.disc->problem;
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(launcher.page, Page::Disc);

        launcher.setDisc(disc());
        awaitDisc();
        ASSERT_TRUE(launcher.disc->recognised);
        const std::string dropped = pathUtf8(path);
        SDL_Event event{};
        event.type = SDL_EVENT_DROP_FILE;
        event.drop.data = dropped.c_str();
        launcher.handleEvent(event);
        awaitDisc();
        ASSERT_TRUE(launcher.disc);
        EXPECT_EQ(launcher.disc->problem, shown);
        app.reset();
    }
}

TEST_F(LauncherAppTest, ADiscPathTheToolsCannotTakeIsRefusedOnTheDiscPage) {
    const std::pair<const char*, const char*> names[] = {{"line\nbreak.iso", "a line break"},
                                                         {"hash#.iso", "\"#\""},
                                                         {"semi;colon.iso", "\";\""},
                                                         {"quote\".iso", "\"\\\"\""}};
    LauncherApp& launcher = start();
    for (const auto& [name, character] : names) {
        SCOPED_TRACE(name);
        const fs::path image = dir / name;
        fs::create_hard_link(discImage(), image);
        launcher.setDisc(pathUtf8(image));
        awaitDisc();
        ASSERT_TRUE(launcher.disc);
        EXPECT_FALSE(launcher.disc->recognised);
        EXPECT_EQ(launcher.disc->problem, "The disc image " + base::shownPath(image) + " holds " + character +
                                              ", which the build tools cannot take in a path. Rename it or "
                                              "move it to another folder.");
    }
}

#endif

} // namespace
} // namespace vlm::launcher
