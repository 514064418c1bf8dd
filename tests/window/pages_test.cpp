// The pages' own state on a Dear ImGui context without a window or GPU: what
// the Options page saves and keeps, when the Build page rebuilds its log text,
// and the problem report of a live window.

#include "headless_app.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "launcher/payload/payload.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/window/page_title.h"
#include "launcher/window/preview.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"
#include "ui/palette.h"

#include <SDL3/SDL_cpuinfo.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <limits>
#include <optional>
#include <string>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;

// Where the Options page's "1x" and "2x" segments lie in a 1180 x 780 window.
constexpr ImVec2 kScale1x(644, 541);
constexpr ImVec2 kScale2x(776, 541);
// A point inside the Build page's log field with details open, and one on its title.
constexpr ImVec2 kLogField(700, 640);
constexpr ImVec2 kPageTitle(700, 120);
// The Play page's "Game files".
constexpr ImVec2 kGameFiles(609, 475);

class PagesTest : public HeadlessAppTest {
protected:
    PagesTest() {
        app.emplace(dir / "tree", std::nullopt, system,
                    LauncherConfig{.disc = "", .workspace = pathUtf8(dir / "games"), .jobs = 0},
                    launcherIni());
    }

    void click(ImVec2 at) {
        ui.click(at, [this] {
            app->draw();
            return false;
        });
    }
    ui::Settings savedSettings() const {
        ui::Settings saved;
        ui::loadSettings(pathUtf8(dir / "settings.ini"), saved);
        return saved;
    }
};

TEST_F(PagesTest, OptionsShowsTooManyJobsClampedButKeepsThem) {
    app->config.jobs = 4096;
    app->page = Page::Options;
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    // The count beside the slider is the most this machine can have.
    const std::string drawn = drawnText();
    const std::string most = std::to_string(std::max(SDL_GetNumLogicalCPUCores(), 1));
    EXPECT_NE(drawn.find("later ones only redo what changed. | { " + most + " }"), std::string::npos)
        << drawn;
    EXPECT_EQ(drawn.find("4096"), std::string::npos) << drawn;
    EXPECT_EQ(app->config.jobs, 4096);
    EXPECT_FALSE(fs::exists(launcherIni())) << "saved without a move of the slider";
}

TEST_F(PagesTest, OptionsSavesAPictureChoiceAtOnce) {
    app->page = Page::Options;
    frame();
    click(kScale2x);
    EXPECT_EQ(app->settings.scale, 2u);
    EXPECT_EQ(savedSettings().scale, 2u);
    click(kScale1x);
    EXPECT_EQ(savedSettings().scale, 1u);
}

// The player who clicks a choice the file does not take sees it go back, and
// why, under the control clicked; a file unreadable from the start is said at
// the top of the page, above everything the player could reach for.
TEST_F(PagesTest, APictureChoiceShowsAsTakenOnlyWhenSaved) {
    const auto before = [](const std::string& text, const std::string& first, const std::string& second) {
        const std::size_t at = text.find(first);
        return at != std::string::npos && text.find(second, at) != std::string::npos;
    };
    {
        test::writeFile(dir / "plain", "a file where a folder should be");
        app->tools.check.wait(); // its thread reads the environment that the test changes
        const test::ScopedVariable file("VLM_SETTINGS_FILE", pathUtf8(dir / "plain" / "settings.ini"));
        app.emplace(dir / "tree", std::nullopt, system,
                    LauncherConfig{.disc = "", .workspace = pathUtf8(dir / "games"), .jobs = 0},
                    launcherIni());
        app->page = Page::Options;
        frame();
        click(kScale2x);
        EXPECT_EQ(app->settings.scale, 1u);
        const std::string problem = app->settingsProblem;
        EXPECT_TRUE(problem.starts_with("Cannot save " + pathUtf8(dir / "plain" / "settings.ini")))
            << problem;
        const std::string drawn = drawnText();
        EXPECT_TRUE(before(drawn, "Internal resolution", problem)) << drawn;
        EXPECT_TRUE(before(drawn, problem, "Window")) << drawn;
        EXPECT_FALSE(before(drawn, problem, "Game files")) << drawn;
        app->tools.check.wait();
    }
    test::writeFile(dir / "settings.ini" / "keep", "x");
    app.emplace(dir / "tree", std::nullopt, system,
                LauncherConfig{.disc = "", .workspace = pathUtf8(dir / "games"), .jobs = 0}, launcherIni());
    app->page = Page::Options;
    const std::string problem = app->settingsProblem;
    EXPECT_TRUE(problem.starts_with("Cannot read ")) << problem;
    const std::string drawn = drawnText();
    EXPECT_TRUE(before(drawn, problem, "Game files")) << drawn;
}

TEST_F(PagesTest, DraggingTheJobsSliderSavesOnceItIsLetGo) {
    if (SDL_GetNumLogicalCPUCores() < 4) {
        GTEST_SKIP() << "the slider needs a few processors to move through";
    }
    app->config.jobs = 1;
    app->page = Page::Options;
    frame();
    constexpr float kSliderRow = 395;
    ui.mouseAt(ImVec2(590, kSliderRow));
    frame();
    ui.mouseButton(true);
    frame();
    for (float x = 600; x <= 1100; x += 25) {
        ui.mouseAt(ImVec2(x, kSliderRow));
        frame();
    }
    EXPECT_EQ(app->config.jobs, SDL_GetNumLogicalCPUCores());
    EXPECT_FALSE(fs::exists(launcherIni())) << "saved in the middle of the drag";
    ui.mouseButton(false);
    frame();
    std::string reason;
    EXPECT_EQ(loadConfig(launcherIni(), reason).jobs, SDL_GetNumLogicalCPUCores());
}

TEST_F(PagesTest, TheFinishedLogIsRebuiltWhenItChangesButNotWhileSelected) {
    app->page = Page::Build;
    app->buildLog.showDetails = true;
    app->pipeline.line("first");
    frame();
    EXPECT_NE(drawnText().find("first\n"), std::string::npos);

    // The user clicks into the field to select in it: a new line waits.
    click(kLogField);
    app->pipeline.line("second");
    std::string drawn = drawnText();
    EXPECT_NE(drawn.find("first\n"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("second"), std::string::npos) << drawn;
    click(kPageTitle); // no longer selected
    drawn = drawnText();
    EXPECT_NE(drawn.find("first\nsecond\n"), std::string::npos) << drawn;

    // The field holds the last thousand lines.
    for (int i = 0; i < 1500; ++i) {
        app->pipeline.line("line " + std::to_string(i));
    }
    frame();
    drawn = drawnText();
    EXPECT_EQ(drawn.find("line 499\n"), std::string::npos);
    EXPECT_NE(drawn.find("line 500\n"), std::string::npos);
    EXPECT_NE(drawn.find("line 1499\n"), std::string::npos);
    EXPECT_EQ(drawn.find("second\n"), std::string::npos);
}

// A failure whose cause a tool's line showed opens the log at that line, marked;
// any other opens it at its end.
TEST_F(PagesTest, TheFinishedLogOpensAtTheFailingLine) {
    struct Case {
        Preview preview;
        const char* marked; // "" when nothing is marked
    };
    const Case cases[] = {
        {Preview::BuildOutOfMemory, "\n\u00bb c++: fatal error: Killed signal terminated program cc1plus\n"},
        {Preview::BuildDiskFull, "\n\u00bb /usr/bin/ld: final link failed: No space left on device\n"},
        {Preview::BuildFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(previewName(c.preview));
        app->showPreview(c.preview);
        frame();
        const std::string& text = app->buildLog.text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\xbb'), *c.marked == '\0' ? 0 : 1) << text;
        if (*c.marked != '\0') {
            EXPECT_NE(text.find(c.marked), std::string::npos) << text;
            EXPECT_LT(app->buildLog.scrollY, BuildLogView::kScrollEnd);
        } else {
            EXPECT_EQ(app->buildLog.scrollY, BuildLogView::kScrollEnd);
        }
    }
}

TEST_F(PagesTest, TheProblemReportDescribesThisRun) {
    app->pipeline.line("ninja: build stopped: subcommand failed.");
    app->config.jobs = 3;
    const std::string report = app->bugReport();
    EXPECT_TRUE(report.starts_with("Velmora launcher, from a checkout\nSystem: ")) << report;
    EXPECT_NE(report.find(", 3 compile jobs\n"), std::string::npos) << report;
    // The count the build would run with, not a remembered value beyond the cap.
    app->config.jobs = std::numeric_limits<int>::max();
    EXPECT_NE(app->bugReport().find(", " + std::to_string(maxJobs()) + " compile jobs\n"), std::string::npos);
    EXPECT_NE(report.find("- Compile the game: waiting\n"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("```\nninja: build stopped: subcommand failed.\n```\n")) << report;
}

// The Tools page's introduction says where the build's tools come from: a
// release that leaves them to the system asks for them as a checkout does.
TEST_F(PagesTest, TheToolsPageSaysWhereTheToolsComeFrom) {
    constexpr const char* kFromTheSystem = "Building the game takes a few free developer tools.";
    constexpr const char* kBrought = "Velmora brings the tools it builds with.";
    Payload bringsAll;
    bringsAll.root = dir / "payload";
    bringsAll.source = bringsAll.root / "source";
    Payload leavesThem = bringsAll;
    leavesThem.systemTools = {"Python", "CMake", "Ninja", "pkgconf"};
    const struct {
        const char* what;
        std::optional<Payload> payload;
        const char* says;
    } cases[] = {{"a checkout", std::nullopt, kFromTheSystem},
                 {"a release bringing its tools", bringsAll, kBrought},
                 {"a release leaving them to the system", leavesThem, kFromTheSystem}};
    for (const auto& [what, payload, says] : cases) {
        app.emplace(payload ? fs::path() : dir / "tree", payload, quiet, LauncherConfig{}, launcherIni());
        app->page = Page::Tools;
        EXPECT_NE(drawnText().find(says), std::string::npos) << what;
    }
}

// Where no file chooser opens, the page says so in a player's words, not in
// SDL's, and a field takes the path; the workspace's starts on the folder in
// use and closes once a folder is taken.
TEST_F(PagesTest, WithoutAFileChooserAFieldTakesThePath) {
    const struct {
        Page page;
        std::optional<std::string> DialogPicks::Picked::*failure;
    } cases[] = {{Page::Disc, &DialogPicks::Picked::discFailure},
                 {Page::Options, &DialogPicks::Picked::workspaceFailure}};
    for (const auto& [page, failure] : cases) {
        app->page = page;
        app->picks->store([failure = failure](DialogPicks::Picked& picked) {
            picked.*failure = "File dialog driver unsupported";
        });
        const std::string drawn = drawnText();
        EXPECT_NE(drawn.find("No file chooser is available on this system."), std::string::npos) << drawn;
        EXPECT_EQ(drawn.find("driver unsupported"), std::string::npos) << drawn;
    }
    EXPECT_STREQ(app->workspacePath.typed.data(), pathUtf8(dir / "games").c_str());

    const std::string chosen = pathUtf8(dir / "other games");
    chosen.copy(app->workspacePath.typed.data(), app->workspacePath.typed.size() - 1);
    frame(); // the field takes the keyboard
    for (const bool down : {true, false}) {
        ui.key(ImGuiKey_Enter, down);
        frame();
    }
    EXPECT_EQ(app->config.workspace, chosen);
    EXPECT_EQ(drawnText().find("No file chooser"), std::string::npos) << "the field stayed";
}

// The child window of the last frame called `child`, the innermost one when
// several are; null when none is.
ImGuiWindow* windowNamed(const std::string& child) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        const std::string name = window->Name;
        if (window->Active && name.substr(name.rfind('/') + 1).starts_with(child + "_") &&
            (!found || window->ParentWindow == found)) {
            found = window;
        }
    }
    return found;
}

// The failed run's error and the log under it share the page's height: at the
// size the window opens with and at its smallest, the error is drawn whole
// inside the page's view and the log field lies in it too, with some lines,
// scrolled to its end; a window made smaller keeps them so.
TEST_F(PagesTest, AFailedRunsErrorAndLogStayInViewAtEverySize) {
    app->showPreview(Preview::BuildFailed);
    const ImU32 red = ui::packed(kErrorRed);
    for (const ImVec2 size : {ImVec2(1180, 780), ImVec2(900, 640), ImVec2(1180, 780)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        ImGui::GetIO().DisplaySize = size;
        for (int i = 0; i < 4; ++i) {
            frame();
        }
        ImGuiWindow* body = windowNamed("##page-body");
        ImGuiWindow* log = windowNamed("##log");
        ASSERT_NE(body, nullptr);
        ASSERT_NE(log, nullptr);
        const ImRect view = body->InnerClipRect;
        EXPECT_TRUE(view.Contains(log->Rect())) << "the log field is cut";
        EXPECT_GE(log->Rect().GetHeight(), 6 * ImGui::GetFontSize());
        EXPECT_GT(log->ScrollMax.y, 0.0f);
        EXPECT_EQ(log->Scroll.y, log->ScrollMax.y) << "the log is not at its end";
        // The error's glyphs: what is drawn of the page in red, the failed stage's cross aside.
        int drawn = 0;
        int outside = 0;
        for (const ImDrawVert& vertex : body->DrawList->VtxBuffer) {
            if (vertex.col == red && vertex.pos.y > log->Rect().Min.y - 6 * ImGui::GetFontSize()) {
                ++drawn;
                outside += view.Contains(vertex.pos) ? 0 : 1;
            }
        }
        EXPECT_GT(drawn, 400) << "no error in view";
        EXPECT_EQ(outside, 0) << "the error is cut";
    }
}

// At the window's smallest, the Tools page says what each tool is for in
// whole words on lines of their own, rather than cutting the text off.
TEST_F(PagesTest, TheToolsPurposesStayWholeInTheSmallestWindow) {
    app->showPreview(Preview::ToolsReady);
    ASSERT_TRUE(app->tools.check.report());
    for (const ImVec2 size : {ImVec2(1180, 780), ImVec2(900, 640)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        ImGui::GetIO().DisplaySize = size;
        frame();
        const std::string drawn = drawnText();
        EXPECT_EQ(drawn.find("..."), std::string::npos) << drawn;
        for (const ToolCheck& check : app->tools.check.report().value_or(ToolReport{}).checks) {
            EXPECT_NE(drawn.find(check.purpose.substr(check.purpose.rfind(' ') + 1)), std::string::npos)
                << check.name;
        }
    }
}

#ifndef _WIN32
// With no program to open folders (no xdg-open on the search path), "Game
// files" shows the folder with a Copy button instead of doing nothing.
TEST_F(PagesTest, AFolderTheSystemCannotOpenIsShownToCopy) {
    app->tools.check.wait(); // its thread reads the environment that the test changes
    fs::create_directories(dir / "no-programs");
    const test::ScopedVariable path("PATH", pathUtf8(dir / "no-programs"));
    app->page = Page::Play;
    EXPECT_EQ(drawnText().find("could not open"), std::string::npos);
    click(kGameFiles);
    const std::string drawn = drawnText();
    EXPECT_NE(drawn.find("This system could not open it. Copy it and open it yourself:"), std::string::npos)
        << drawn;
    EXPECT_NE(drawn.find(pathUtf8(extractedDisc(dir / "games"))), std::string::npos) << drawn;
}
#endif

} // namespace
} // namespace vlm::launcher
