// The real launcher window on a virtual X display (the test runs under
// headless.sh), driven as a user would: xdotool moves the mouse and presses
// keys, ImageMagick takes the screenshots, a WM_DELETE_WINDOW message closes it.
// Without a display, the X tools or a Vulkan driver every test is skipped.
// The screenshots stay in the build folder for a person to look at.

#include "launcher/foundation/paths.h"
#include "real_window.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::LauncherWindow;
using test::Rect;
using test::Rgb;
using test::runProgram;
using test::selectedPage;
using test::Shot;

// The footer's primary button, from the window's lower right corner.
constexpr int kFooterButtonFromRight = 114;
constexpr int kFooterButtonFromBottom = 76;
// The message window's "Quit", centred on the 1180 x 780 window.
constexpr int kQuitX = 386;
constexpr int kQuitY = 434;

// The gold pixels of the 20 x 20 square around (x, y): a primary button.
int gold(const Shot& shot, int x, int y) {
    return shot.count(Rect{x - 10, y - 10, x + 10, y + 10},
                      [](Rgb p) { return p.r > 204 && p.g > 153 && p.b < 115; });
}
int footerGold(const Shot& shot) {
    return gold(shot, shot.width - kFooterButtonFromRight, shot.height - kFooterButtonFromBottom);
}
bool sized(const Shot& shot, int width, int height) {
    return shot.width == width && shot.height == height;
}

class RealWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY") == nullptr) {
            skipReason = "no X display";
            return;
        }
        for (const char* tool : {"xdotool", "import", "xprop"}) {
            if (!test::installed(tool)) {
                skipReason = std::string(tool) + " is not installed";
                return;
            }
        }
        if (runProgram({test::kSystemPython, "-c", "import Xlib"}).exitCode != 0) {
            skipReason = "python3-xlib is not installed";
            return;
        }
        work = new test::TempDir;
        const test::ProgramResult prepared =
            runProgram({"sh", std::string(VLM_SOURCE_DIR) + "/sample/prepare.sh", pathUtf8(work->path())});
        if (prepared.exitCode != 0) {
            skipReason = "the sample cannot be prepared: " + prepared.err;
        }
    }
    static void TearDownTestSuite() { delete work; }

    void SetUp() override {
        if (!skipReason.empty()) {
            GTEST_SKIP() << skipReason;
        }
    }

    // The user's own folders, fresh for each test, and `more`.
    std::vector<std::string> environment(std::vector<std::string> more) const {
        more.insert(more.end(), {"HOME=" + pathUtf8(home.path()), "XDG_DATA_HOME=" + pathUtf8(home / "data"),
                                 "VLM_SETTINGS_FILE=" + pathUtf8(home / "settings.ini")});
        return more;
    }

    // Starts the launcher; sets `skip` when it cannot open a window here.
    std::unique_ptr<LauncherWindow> open(const std::vector<std::string>& args,
                                         std::vector<std::string> env = {}) {
        auto launcher = std::make_unique<LauncherWindow>(args, environment(std::move(env)));
        if (!launcher->open()) {
            const std::string output = launcher->failure();
            if (output.find("no window or GPU") != std::string::npos) {
                skip = "no window or GPU here: " + output;
            } else {
                ADD_FAILURE() << "no window appeared: " << output;
            }
            return nullptr;
        }
        return launcher;
    }

    // Waits for the window to show what `wanted` looks for and keeps that picture as name.png.
    Shot shot(const LauncherWindow& launcher, const std::string& name,
              const std::function<bool(const Shot&)>& wanted) {
        const Shot taken = launcher.waitFor(wanted);
        launcher.save(fs::path(VLM_SHOT_DIR) / (name + ".png"));
        return taken;
    }

    static inline std::string skipReason;
    static inline test::TempDir* work = nullptr;
    test::TempDir home;
    std::string skip;
};

TEST_F(RealWindow, OpensOnTheSampleNavigatesAndCloses) {
    const fs::path sample = work->path();
    std::unique_ptr<LauncherWindow> launcher =
        open({pathUtf8(test::launcherExe()), "--repo", pathUtf8(sample / "source"), "--disc",
              pathUtf8(sample / "disc.iso"), "--workspace", pathUtf8(home / "games")});
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    ASSERT_TRUE(launcher);

    // A recognised disc that was never built opens on the Tools page.
    const Shot first = shot(*launcher, "window-tools", [](const Shot& s) { return selectedPage(s) == 1; });
    ASSERT_FALSE(first.empty()) << "the Tools page was never drawn";
    EXPECT_TRUE(sized(first, 1180, 780));
    EXPECT_GT(first.distinctColours(), 100);

    launcher->click(140, 165); // "Your disc"
    const Shot disc =
        shot(*launcher, "window-disc-by-mouse", [](const Shot& s) { return selectedPage(s) == 0; });
    ASSERT_FALSE(disc.empty()) << "the click did not open the disc page";
    EXPECT_GT(footerGold(disc), 100); // "Continue"

    // At its smallest the window still has the header, the sidebar and the footer.
    launcher->resize(900, 640);
    const Shot small = shot(*launcher, "window-smallest", [](const Shot& s) {
        return sized(s, 900, 640) && selectedPage(s) == 0 && footerGold(s) > 100;
    });
    EXPECT_FALSE(small.empty()) << "the smallest window lost its sidebar or footer";

    // The clicked entry has the keyboard focus: down to Tools, Space opens it.
    runProgram({"xdotool", "windowfocus", "--sync", launcher->id()});
    launcher->key("Down");
    launcher->key("space");
    EXPECT_FALSE(shot(*launcher, "window-tools-by-keyboard", [](const Shot& s) {
                     return selectedPage(s) == 1;
                 }).empty());

    ASSERT_TRUE(launcher->close());
    EXPECT_EQ(launcher->exitCode(), 0);
}

// On a display scaled by 2 the interface doubles, and so does the window: the
// whole frame shows, down to the footer's button in its lower right corner.
TEST_F(RealWindow, AScaledDisplayShowsTheWholeFrameAtTwiceTheSize) {
    const fs::path sample = work->path();
    std::unique_ptr<LauncherWindow> launcher =
        open({pathUtf8(test::launcherExe()), "--repo", pathUtf8(sample / "source"), "--disc",
              pathUtf8(sample / "disc.iso"), "--workspace", pathUtf8(home / "games")},
             {"SDL_VIDEO_X11_SCALING_FACTOR=2"});
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    ASSERT_TRUE(launcher);
    // The panel's lower edge, a light line 2 x 1.4 font sizes above the window's
    // bottom: the whole frame shows.
    const Shot scaled = shot(*launcher, "window-scaled-by-2", [](const Shot& s) {
        const Rect lowerEdge{s.width / 2 - 200, s.height - 56, s.width / 2 + 200, s.height - 40};
        return s.width >= 2360 && s.height >= 1560 &&
               s.count(lowerEdge, [](Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }) > 300;
    });
    EXPECT_FALSE(scaled.empty()) << "the window did not grow with the display, or its frame is cut off";
    // Its smallest size, which the window manager keeps, doubles too.
    const std::string hints = runProgram({"xprop", "-id", launcher->id(), "WM_NORMAL_HINTS"}).out;
    EXPECT_NE(hints.find("minimum size: 1800 by 1280"), std::string::npos) << hints;
}

TEST_F(RealWindow, OutsideASourceTreeSaysWhereToSitAndQuits) {
    const test::TempDir elsewhere;
    std::unique_ptr<LauncherWindow> launcher =
        open({"env", "-C", pathUtf8(elsewhere.path()), pathUtf8(test::launcherExe())});
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    ASSERT_TRUE(launcher);

    const Shot message = shot(*launcher, "window-no-source-tree",
                              [](const Shot& s) { return gold(s, kQuitX, kQuitY) > 100; }); // the gold "Quit"
    ASSERT_FALSE(message.empty()) << "the message never showed its \"Quit\"";
    EXPECT_TRUE(sized(message, 1180, 780));
    EXPECT_EQ(selectedPage(message), -1); // no sidebar

    launcher->click(kQuitX, kQuitY);
    EXPECT_EQ(launcher->exitCode(), 0);
}

} // namespace
} // namespace vlm::launcher
