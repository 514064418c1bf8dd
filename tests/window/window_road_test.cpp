// The real launcher window on a virtual X display (the test runs under
// headless.sh), driven as a user would: xdotool moves the mouse and presses
// keys, xwd takes the screenshots, a WM_DELETE_WINDOW message closes it.
// Without a display, the X tools or a Vulkan driver every test is skipped.
// The screenshots stay in the build folder for a person to look at.

#include "launcher/paths.h"
#include "support/test_support.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::runProgram;

// The sidebar at the 17 px font: the icons' centres, one entry every
// 2.3 font sizes plus the item spacing.
constexpr int kSidebarIconX = 94;
constexpr double kFirstEntryY = 165.4;
constexpr double kEntryPitch = 47.1;
constexpr int kEntryClickX = 140;
// The footer's primary button, from the window's lower right corner.
constexpr int kFooterButtonFromRight = 114;
constexpr int kFooterButtonFromBottom = 76;
// The message window's "Quit", centred on the 1180 x 780 window.
constexpr int kQuitX = 386;
constexpr int kQuitY = 434;

constexpr const char* kPython = "/usr/bin/python3";

int entryY(int page) {
    return static_cast<int>(kFirstEntryY + kEntryPitch * page + 0.5);
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool commandWorks(const std::vector<std::string>& args) {
    return runProgram(args).exitCode == 0;
}

// One launcher process and its window.
class Launcher {
public:
    Launcher(const std::vector<std::string>& args, const std::vector<std::string>& setEnv)
        : program(args, setEnv) {
        const test::ProgramResult found =
            runProgram({"timeout", "20", "xdotool", "search", "--sync", "--name", "^Velmora Launcher$"});
        window = firstLine(found.out);
    }

    // Why the window did not open, when it did not.
    std::string failure() {
        program.signal(SIGKILL);
        program.wait();
        return program.output();
    }

    // Waits at most 10 s for the process to end; -2 when it did not.
    int exitCode() {
        const auto began = std::chrono::steady_clock::now();
        program.waitFor("\x01 never printed", 10);
        if (std::chrono::steady_clock::now() - began >= std::chrono::seconds(10)) {
            program.signal(SIGKILL);
            program.wait();
            return -2;
        }
        return program.wait();
    }

    test::RunningProgram program;
    std::string window;
};

class RealWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY") == nullptr) {
            skipReason = "no X display";
            return;
        }
        if (!commandWorks({"xdotool", "--version"}) || !commandWorks({"sh", "-c", "command -v xwd"}) ||
            !commandWorks({"convert", "-version"}) || !commandWorks({kPython, "-c", "import Xlib"})) {
            skipReason = "xdotool, xwd, ImageMagick or python3-xlib is missing";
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
        fs::create_directories(shots);
    }

    // The user's own folders, fresh for each test.
    std::vector<std::string> environment() const {
        return {"HOME=" + pathUtf8(home.path()), "XDG_DATA_HOME=" + pathUtf8(home / "data"),
                "VLM_SETTINGS_FILE=" + pathUtf8(home / "settings.ini")};
    }

    // Starts the launcher; skips the test when it cannot open a window here.
    std::unique_ptr<Launcher> open(const std::vector<std::string>& args) {
        auto launcher = std::make_unique<Launcher>(args, environment());
        if (launcher->window.empty()) {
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

    // A screenshot of the window as name.png; waits for the first frames.
    fs::path shot(const Launcher& launcher, const std::string& name) {
        const fs::path xwd = shots / (name + ".xwd");
        const fs::path png = shots / (name + ".png");
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            runProgram({"xwd", "-id", launcher.window, "-silent", "-out", pathUtf8(xwd)});
            runProgram({"convert", "xwd:" + pathUtf8(xwd), pathUtf8(png)});
            if (colours(png) > 100) {
                break;
            }
        }
        fs::remove(xwd);
        return png;
    }

    static std::string query(const fs::path& png, const std::string& format,
                             const std::vector<std::string>& operations = {}) {
        std::vector<std::string> args = {"convert", pathUtf8(png)};
        args.insert(args.end(), operations.begin(), operations.end());
        args.insert(args.end(), {"-format", format, "info:"});
        return runProgram(args).out;
    }
    static int colours(const fs::path& png) { return std::atoi(query(png, "%k").c_str()); }

    // The gold pixels of the 20 x 20 square around (x, y): a selected
    // sidebar icon or a primary button.
    static int gold(const fs::path& png, int x, int y) {
        const std::string square = "20x20+" + std::to_string(x - 10) + "+" + std::to_string(y - 10);
        return std::atoi(query(png, "%[fx:int(mean*w*h+0.5)]",
                               {"-crop", square, "+repage", "-fx", "r>0.8 && g>0.6 && b<0.45"})
                             .c_str());
    }

    // The page whose sidebar icon is gold, or -1.
    static int selectedPage(const fs::path& png) {
        int selected = -1;
        for (int page = 0; page < 5; ++page) {
            if (gold(png, kSidebarIconX, entryY(page)) > 10) {
                selected = selected == -1 ? page : -2;
            }
        }
        return selected;
    }

    void click(const Launcher& launcher, int x, int y) {
        runProgram({"xdotool", "mousemove", "--window", launcher.window, std::to_string(x), std::to_string(y),
                    "click", "1"});
    }
    void keys(const Launcher& launcher, const std::vector<std::string>& names) {
        runProgram({"xdotool", "windowfocus", "--sync", launcher.window});
        for (const std::string& name : names) {
            runProgram({"xdotool", "key", name});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    }

    static inline std::string skipReason;
    static inline test::TempDir* work = nullptr;
    const fs::path shots = fs::path(VLM_SHOT_DIR);
    test::TempDir home;
    std::string skip;
};

TEST_F(RealWindow, OpensOnTheSampleNavigatesAndCloses) {
    const fs::path sample = work->path();
    std::unique_ptr<Launcher> launcher =
        open({pathUtf8(test::launcherExe()), "--repo", pathUtf8(sample / "source"), "--disc",
              pathUtf8(sample / "disc.iso"), "--workspace", pathUtf8(home / "games")});
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    ASSERT_TRUE(launcher);

    // A recognised disc that was never built opens on the Tools page.
    const fs::path first = shot(*launcher, "window-tools");
    EXPECT_EQ(query(first, "%w %h"), "1180 780");
    EXPECT_GT(colours(first), 100);
    EXPECT_EQ(selectedPage(first), 1);

    click(*launcher, kEntryClickX, entryY(0));
    const fs::path disc = shot(*launcher, "window-disc-by-mouse");
    EXPECT_EQ(selectedPage(disc), 0);
    EXPECT_GT(gold(disc, 1180 - kFooterButtonFromRight, 780 - kFooterButtonFromBottom), 100); // "Continue"

    // At its smallest the window still has the header, the sidebar and the footer.
    runProgram({"xdotool", "windowsize", "--sync", launcher->window, "900", "640"});
    const fs::path small = shot(*launcher, "window-smallest");
    EXPECT_EQ(query(small, "%w %h"), "900 640");
    EXPECT_EQ(selectedPage(small), 0);
    EXPECT_GT(gold(small, 900 - kFooterButtonFromRight, 640 - kFooterButtonFromBottom), 100);

    // The clicked entry has the keyboard focus: down to Tools, Space opens it.
    keys(*launcher, {"Down", "space"});
    EXPECT_EQ(selectedPage(shot(*launcher, "window-tools-by-keyboard")), 1);

    ASSERT_TRUE(commandWorks({kPython, std::string(VLM_TEST_DIR) + "/close_window.py", launcher->window}));
    EXPECT_EQ(launcher->exitCode(), 0);
}

TEST_F(RealWindow, OutsideASourceTreeSaysWhereToSitAndQuits) {
    const test::TempDir elsewhere;
    std::unique_ptr<Launcher> launcher =
        open({"env", "-C", pathUtf8(elsewhere.path()), pathUtf8(test::launcherExe())});
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    ASSERT_TRUE(launcher);

    const fs::path message = shot(*launcher, "window-no-source-tree");
    EXPECT_EQ(query(message, "%w %h"), "1180 780");
    EXPECT_EQ(selectedPage(message), -1);          // no sidebar
    EXPECT_GT(gold(message, kQuitX, kQuitY), 100); // the gold "Quit"

    click(*launcher, kQuitX, kQuitY);
    EXPECT_EQ(launcher->exitCode(), 0);
}

} // namespace
} // namespace vlm::launcher
