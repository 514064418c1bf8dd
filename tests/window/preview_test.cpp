// The preview states: what showPreview puts into the launcher window, in
// checkout mode and in release mode, on a Dear ImGui context without a GPU.

#include "headless_app.h"
#include "headless_ui.h"
#include "launcher/toolchain/installer.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/preview.h"
#include "support/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using Status = StageState::Status;

constexpr std::uint64_t kNothingShown = std::numeric_limits<std::uint64_t>::max();
// Every line of the preview's example logs, and more.
constexpr std::size_t kAllLines = 100;

// What a release brings besides the compiler, as its manifest lists it.
Payload examplePayload(const fs::path& root) {
    Payload payload;
    payload.root = root;
    payload.version = "2363922";
    payload.source = root / "source";
    payload.versions = {{"Python", "3.12.8"}, {"CMake", "3.31.6"}, {"Ninja", "1.12.1"},
                        {"pkgconf", "2.3.0"}, {"SDL3", "3.4.16"},  {"FFmpeg", "7.1"}};
    return payload;
}

// One launcher window per test, in checkout mode or in release mode.
class PreviewTest : public ::testing::TestWithParam<bool> {
protected:
    PreviewTest() {
        std::optional<Payload> payload;
        if (releaseMode()) {
            payload = examplePayload(dir / "payload");
        }
        app.emplace(dir.path(), payload, quiet, LauncherConfig{});
    }
    ~PreviewTest() override { app.reset(); }

    bool releaseMode() const { return GetParam(); }

    ToolReport report() {
        const std::optional<ToolReport> latest = app->tools.check.report();
        EXPECT_TRUE(latest);
        return latest.value_or(ToolReport{});
    }

    std::vector<std::string> missingTools() {
        std::vector<std::string> names;
        for (const ToolCheck& row : report().checks) {
            EXPECT_TRUE(row.problem.empty()) << row.name;
            EXPECT_FALSE(row.found == row.version.empty()) << row.name;
            if (!row.found) {
                names.push_back(row.name);
            }
        }
        return names;
    }

    std::vector<Status> statuses() const {
        std::vector<Status> result;
        for (const StageState& stage : app->runView().stages) {
            result.push_back(stage.status);
        }
        return result;
    }

    std::string drawnText() { return launcher::drawnText(ui, *app); }

    ui::test::HeadlessUi ui{1.0f, ImVec2(1180, 780)};
    test::TempDir dir;
    QuietEffects quiet;
    std::optional<LauncherApp> app;
};

INSTANTIATE_TEST_SUITE_P(Modes, PreviewTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Release" : "Checkout"; });

TEST(PreviewName, NamesEveryStateAndNothingElse) {
    const std::vector<std::string> expected = {"disc-empty",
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
    for (std::uint8_t value = 0; value < kPreviewCount; ++value) {
        EXPECT_EQ(previewName(static_cast<Preview>(value)), expected[value]);
    }
    EXPECT_STREQ(previewName(static_cast<Preview>(kPreviewCount)), "");
    EXPECT_STREQ(previewName(static_cast<Preview>(255)), "");
}

// Every state: the example data common to all, and the page and build view of its own.
TEST_P(PreviewTest, EveryStateShowsItsPageOverTheExampleData) {
    struct Case {
        Preview preview;
        Page page;
        bool disc;
        bool showDetails;
        std::size_t logLines;
    };
    const Case cases[] = {
        {Preview::DiscEmpty, Page::Disc, false, false, 0},
        {Preview::DiscReady, Page::Disc, true, false, 0},
        {Preview::ToolsReady, Page::Tools, true, false, 0},
        {Preview::ToolsMissing, Page::Tools, true, false, 0},
        {Preview::Options, Page::Options, true, false, 0},
        {Preview::Building, Page::Build, true, true, 4},
        {Preview::BuildFailed, Page::Build, true, true, 6},
        {Preview::Play, Page::Play, true, false, 0},
        {Preview::BuildOutOfMemory, Page::Build, true, true, 9},
        {Preview::BuildDiskFull, Page::Build, true, true, 8},
        {Preview::BuildMissingPiece, Page::Build, true, true, 10},
        {Preview::BuildToolCrashed, Page::Build, true, true, 9},
        {Preview::BuildUnfinished, Page::Build, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(previewName(c.preview));
        app->showPreview(c.preview);
        EXPECT_TRUE(app->showsPreview());
        EXPECT_FALSE(app->tools.check.running());
        EXPECT_EQ(app->config.disc, "/Users/you/Games/Ashen Crown (USA).iso");
        EXPECT_EQ(app->config.workspace, "/Users/you/Games");
        EXPECT_EQ(app->config.jobs, 8);
        EXPECT_EQ(app->settings, ui::Settings{});
        EXPECT_EQ(app->page, c.page);
        EXPECT_EQ(app->buildLog.showDetails, c.showDetails);
        EXPECT_EQ(app->runView(kAllLines).log.size(), c.logLines);
        const bool failed = c.preview == Preview::BuildFailed ||
                            (c.page == Page::Build && c.showDetails && c.preview != Preview::Building);
        EXPECT_EQ(app->runView().error.empty(), !failed);
        EXPECT_TRUE(app->buildLog.text.empty());
        EXPECT_EQ(app->buildLog.versionShown, kNothingShown);
        EXPECT_TRUE(app->buildLog.scrollToEnd);
        ASSERT_EQ(app->disc.has_value(), c.disc);
        if (c.disc) {
            EXPECT_TRUE(app->disc->readable);
            EXPECT_TRUE(app->disc->recognised);
            EXPECT_TRUE(app->disc->problem.empty());
            EXPECT_EQ(app->disc->volume, "SLUS_99017");
            EXPECT_EQ(app->disc->boot, "SLUS_990.17");
            EXPECT_EQ(app->disc->size, 4'180'148'224u);
        }
        EXPECT_EQ(report().checks.size(), releaseMode() ? 7u : 8u);
        EXPECT_EQ(report().ready(), c.preview != Preview::ToolsMissing);
    }
}

// Each failure state shows its cause under the error and its way out beside "Build again".
TEST_P(PreviewTest, EachFailureStateShowsItsCauseAndWayOut) {
    struct Case {
        Preview preview;
        FailureKind kind;
        const char* wayOut; // "" when the footer offers only "Build again"
    };
    const Case cases[] = {
        {Preview::BuildOutOfMemory, FailureKind::OutOfMemory, "Build again with 4 jobs"},
        {Preview::BuildDiskFull, FailureKind::DiskFull, "Open the folder"},
        {Preview::BuildMissingPiece, FailureKind::MissingPiece, "Check the tools again"},
        {Preview::BuildToolCrashed, FailureKind::ToolCrashed, "Copy problem report"},
        {Preview::BuildUnfinished, FailureKind::Interrupted, ""},
        {Preview::BuildFailed, FailureKind::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(previewName(c.preview));
        app->showPreview(c.preview);
        const RunView shown = app->runView();
        EXPECT_EQ(shown.failure ? shown.failure->kind : FailureKind::Unknown, c.kind);
        EXPECT_EQ(shown.errorCause.empty(), c.kind == FailureKind::Unknown);
        std::vector<std::string> labels;
        for (const FooterButton& button : app->footerButtons()) {
            labels.push_back(button.label);
        }
        std::vector<std::string> expected = {"Hide details", c.wayOut, "Build again"};
        if (c.preview == Preview::BuildUnfinished) {
            expected.front() = "Show details";
        }
        if (*c.wayOut == '\0') {
            expected.erase(expected.begin() + 1);
        }
        EXPECT_EQ(labels, expected);
    }
}

TEST_P(PreviewTest, ToolsMissingLacksOnlyWhatTheModeCanMiss) {
    app->showPreview(Preview::ToolsReady);
    EXPECT_EQ(missingTools(), std::vector<std::string>{});
    EXPECT_TRUE(report().command.empty());
    EXPECT_TRUE(report().hint.empty());
    EXPECT_FALSE(report().install);

    app->showPreview(Preview::ToolsMissing);
    const ToolReport missing = report();
    ASSERT_TRUE(missing.install);
    if (releaseMode()) {
        EXPECT_EQ(missingTools(), std::vector<std::string>{"C++ compiler"});
        EXPECT_EQ(missing.command, "xcode-select --install");
        EXPECT_EQ(missing.hint, "The compiler comes with Apple's Command Line Tools.");
        EXPECT_EQ(missing.install->label, commandLineToolsInstall().label);
        EXPECT_EQ(missing.install->argv, commandLineToolsInstall().argv);
        // The release's tools follow the compiler as its manifest lists them.
        EXPECT_EQ(missing.checks[1].name, "Python");
        EXPECT_EQ(missing.checks[1].version, "3.12.8");
        EXPECT_TRUE(missing.checks[1].included);
        EXPECT_EQ(missing.checks[6].name, "FFmpeg");
    } else {
        EXPECT_EQ(missingTools(), (std::vector<std::string>{"CMake", "Ninja", "SDL3"}));
        EXPECT_EQ(missing.command, "brew install cmake ninja pkgconf sdl3 ffmpeg llvm python");
        EXPECT_EQ(missing.hint, "Homebrew can install the rest.");
        EXPECT_EQ(missing.install->label, "Install with Homebrew");
        EXPECT_EQ(missing.install->note, "Homebrew installs them; it takes a while.");
        EXPECT_TRUE(missing.install->argv.empty());
        EXPECT_FALSE(missing.install->waitsForInstaller);
        EXPECT_TRUE(missing.checks[6].optional && missing.checks[7].optional);
        EXPECT_EQ(missing.checks[6].version, "62.11.100");
    }
}

TEST_P(PreviewTest, BuildingRunsTheCompileAndBuildFailedStopsIt) {
    const std::vector<std::string> details = {"4.18 GB checked", "4.18 GB copied", "Version 2363922",
                                              "123 of 123",      "12,442 files",   "Ready",
                                              "6,647 of 14,249"};
    const std::vector<double> seconds = {24, 4, 3, 21, 5, 36, 222};
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "failed" : "building");
        app->showPreview(failed ? Preview::BuildFailed : Preview::Building);
        const Status compile = failed ? Status::Failed : Status::Running;
        const RunView run = app->runView(kAllLines);
        EXPECT_EQ(statuses(), (std::vector<Status>{Status::Done, Status::Done, Status::Done, Status::Done,
                                                   Status::Done, Status::Done, compile}));
        for (std::size_t i = 0; i < kStageCount; ++i) {
            const StageState& state = run.stages[kStages[i]];
            EXPECT_EQ(state.detail, details[i]);
            EXPECT_EQ(state.seconds, seconds[i]);
            EXPECT_EQ(state.progress, i < 6 ? 1.0 : 0.47);
            EXPECT_EQ(state.remaining, i == 6 && !failed ? 214 : -1);
        }
        EXPECT_EQ(run.log[0], "[6644/14249] Building CXX object src/runtime/CMakeFiles/vlm_generated.dir/"
                              "__/__/build/generated/SLUS_990.17/FUN_00255fe0_0x255fe0.cpp.o");
        EXPECT_EQ(run.log[3], "[6647/14249] Building CXX object src/runtime/CMakeFiles/vlm_generated.dir/"
                              "__/__/build/generated/SLUS_990.17/FUN_00256090_0x256090.cpp.o");
    }
    const RunView failed = app->runView(kAllLines);
    EXPECT_EQ(failed.log[4], "clang++: error: unable to execute command: Killed");
    EXPECT_EQ(failed.log[5], "ninja: build stopped: subcommand failed.");
    EXPECT_EQ(failed.error, "Compile the game failed; the log shows why. Running out of memory is the usual "
                            "cause: lower the compile jobs in Options and try again.");
}

TEST_P(PreviewTest, PlayMarksEveryStageDoneWithoutTimes) {
    app->showPreview(Preview::Play);
    EXPECT_EQ(statuses(), std::vector<Status>(kStageCount, Status::Done));
    for (const StageState& stage : app->runView().stages) {
        EXPECT_EQ(stage.progress, -1);
        EXPECT_EQ(stage.seconds, 0);
        EXPECT_TRUE(stage.detail.empty());
    }
}

// A later state owes nothing to an earlier one: build view, log, error and disc are replaced.
TEST_P(PreviewTest, SecondCallReplacesTheFirstState) {
    // The live window's finished log as the Build page drew it.
    app->pipeline.line("a line of the live run");
    app->page = Page::Build;
    app->buildLog.showDetails = true;
    EXPECT_NE(drawnText().find("a line of the live run"), std::string::npos);

    app->showPreview(Preview::BuildFailed);
    std::string drawn = drawnText();
    EXPECT_EQ(drawn.find("a line of the live run"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("ninja: build stopped: subcommand failed."), std::string::npos) << drawn;

    app->configProblem = "Cannot read launcher.ini: it is a named pipe, not a file; ...";
    app->settingsProblem = "Cannot save settings.ini: No space left on device.";
    app->showPreview(Preview::DiscEmpty);
    EXPECT_EQ(statuses(), std::vector<Status>(kStageCount, Status::Waiting));
    const RunView run = app->runView(kAllLines);
    EXPECT_TRUE(std::all_of(run.stages.begin(), run.stages.end(), [](const StageState& stage) {
        return stage.progress == -1 && stage.remaining == -1 && stage.detail.empty() && stage.seconds == 0;
    }));
    EXPECT_TRUE(run.log.empty());
    EXPECT_TRUE(run.error.empty());
    EXPECT_FALSE(app->buildLog.showDetails);
    EXPECT_FALSE(app->disc);
    drawn = drawnText();
    EXPECT_EQ(drawn.find("subcommand failed"), std::string::npos) << drawn;
    EXPECT_EQ(app->configProblem, "");
    EXPECT_EQ(app->settingsProblem, "");

    app->showPreview(Preview::DiscReady);
    EXPECT_TRUE(app->disc);
}

TEST_P(PreviewTest, UnknownStateKeepsThePage) {
    app->showPreview(Preview::Options);
    app->showPreview(static_cast<Preview>(kPreviewCount));
    EXPECT_EQ(app->page, Page::Options);
    EXPECT_TRUE(app->showsPreview());
    EXPECT_TRUE(app->disc);
    EXPECT_TRUE(app->runView(kAllLines).log.empty());
}

} // namespace
} // namespace vlm::launcher
