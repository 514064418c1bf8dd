// The launcher in a real window on a virtual X display (run by headless.sh),
// driven as a user drives it: xdotool's mouse and keys, a file dropped through
// XDND as a file manager drops it, and screenshots of every page, which stay in
// the build folder for a person to look at. Without a Vulkan driver, xdotool or
// ImageMagick every test is skipped.

#include "launcher/foundation/paths.h"
#include "launcher/window/file_url.h"
#include "real_window.h"
#include "support/disc_damage.h"
#include "support/release_bundle.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <thread>
#include <vector>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::Rect;
using test::Rgb;
using test::runProgram;
using test::selectedPage;
using test::Shot;
using test::waitUntil;

constexpr Rgb kGreen{112, 222, 142};
constexpr Rgb kRed{238, 96, 96};
constexpr Rgb kPlayGold{240, 196, 90};
constexpr Rgb kMuted{158, 168, 204};
constexpr Rgb kGold{244, 203, 82};
constexpr Rgb kInk{246, 247, 255};
constexpr Rgb kAmber{246, 182, 64};

constexpr Rect kPage{309, 140, 1117, 690};
constexpr Rect kCardLine{410, 340, 830, 375};  // "Recognised. ..." on the disc card
constexpr Rect kReadyLine{309, 220, 600, 246}; // "Everything the build needs is here."
constexpr Rect kPlayButton{620, 365, 800, 415};
constexpr Rect kDropZoneTop{311, 240, 1115, 246}; // the drop zone's dashed upper edge
constexpr Rect kBelowDropZone{309, 480, 1117, 560};
constexpr Rect kBuildCheck{240, 295, 300, 320};
constexpr Rect kFooterRightButton{1010, 692, 1115, 718};

// Where the footer's right-hand button lies, whichever it is ("Continue",
// "Start building", "Build again"): they all end at the same right edge.
constexpr int kFooterRightX = 1090;
constexpr int kFooterY = 704;

// The sample tree and disc, prepared once for all journeys.
struct Sample {
    test::TempDir dir;
    fs::path source = dir / "source";
    fs::path disc = dir / "disc.iso";
    fs::path broken = dir / "broken"; // the same tree, whose game cannot be configured
    fs::path spare = dir / "spare";   // the same tree, for builds that are broken off
    fs::path other = dir / "other";   // and for one that ends while another page is shown
    std::string skip;
    std::string failure;
};
Sample* sample = nullptr;

// The Options page's items after the jobs slider up to "Continue": four scales,
// two window modes, three aspects, "Back" and "Continue".
constexpr int kItemsAfterSlider = 11;

// The pages in the sidebar's order.
constexpr int kTools = 1;
constexpr int kOptions = 2;
constexpr int kBuild = 3;

// The launcher on the sample's disc, with its own preference folder and settings.
class LauncherWindow : public test::LauncherWindow {
public:
    LauncherWindow(const fs::path& repo, const fs::path& workspace, const std::string& name,
                   std::vector<std::string> args = {"--disc", pathUtf8(sample->disc)},
                   std::vector<std::string> env = {})
        : test::LauncherWindow(arguments(repo, workspace, std::move(args)),
                               environment(data(name), std::move(env))),
          name(name) {}
    // Started with `args` (the program first) and only the variables a window needs, plus `env`.
    LauncherWindow(const std::vector<std::string>& args, const std::string& name,
                   std::vector<std::string> env)
        : test::LauncherWindow(args, withWindowVariables(data(name), std::move(env))), name(name) {}

    fs::path launcherIni() const { return data(name) / "Velmora" / "Launcher" / "launcher.ini"; }
    // How many frames the window has drawn.
    std::string frames() const { return readFile(data(name) / "frames"); }
    // Waits until the window has drawn nothing for two seconds.
    bool idle() const {
        return waitUntil([&] {
            const std::string before = frames();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return frames() == before;
        });
    }

    // Drags `file` over the window, holds it there for `holdMs` and lets go.
    std::unique_ptr<test::RunningProgram> startDrop(const fs::path& file, int holdMs) const {
        return std::make_unique<test::RunningProgram>(std::vector<std::string>{
            VLM_XDND_DROP, id(), "600", "400", fileUrl(pathUtf8(file)), std::to_string(holdMs)});
    }
    void drop(const fs::path& file) const { EXPECT_EQ(startDrop(file, 0)->wait(), 0); }

    // Keeps the window's picture as NAME-step.png in the build folder.
    void save(const std::string& step) const {
        test::LauncherWindow::save(fs::path(VLM_JOURNEY_DIR) / (name + "-" + step + ".png"));
    }
    // Waits for `page` to be the one selected in the sidebar, on a display of `scale`.
    bool onPage(int page, int scale = 1) const {
        return static_cast<bool>(
            waitFor([page, scale](const Shot& s) { return selectedPage(s, scale) == page; }));
    }
    // From the Tools page, once it says everything is there, through Options to the Build page.
    bool toTheBuildPage() const;

private:
    static fs::path data(const std::string& name) { return sample->dir / ("data-" + name); }
    static std::vector<std::string> arguments(const fs::path& repo, const fs::path& workspace,
                                              std::vector<std::string> more) {
        std::vector<std::string> args = {pathUtf8(test::launcherExe()), "--repo", pathUtf8(repo),
                                         "--workspace", pathUtf8(workspace)};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    static std::vector<std::string> withWindowVariables(const fs::path& data, std::vector<std::string> env) {
        fs::create_directories(sample->dir / "runtime");
        fs::create_directories(data);
        fs::permissions(sample->dir / "runtime", fs::perms::owner_all);
        env.insert(env.end(),
                   {"XDG_DATA_HOME=" + pathUtf8(data), "XDG_RUNTIME_DIR=" + pathUtf8(sample->dir / "runtime"),
                    "VLM_SETTINGS_FILE=" + pathUtf8(data / "settings.ini")});
        return env;
    }
    static std::vector<std::string> environment(const fs::path& data, std::vector<std::string> env) {
        const std::string sdl = VLM_SDL3_DIR;
        const fs::path prefix = fs::path(sdl).parent_path().parent_path();
        env.push_back("HOME=" + pathUtf8(sample->dir / "home"));
        env = withWindowVariables(data, std::move(env));
        env.push_back("VLM_FRAME_COUNT_FILE=" + pathUtf8(data / "frames"));
        if (!sdl.empty()) {
            env.push_back("SDL3_DIR=" + sdl);
            const char* pkg = std::getenv("PKG_CONFIG_PATH");
            env.push_back("PKG_CONFIG_PATH=" + pathUtf8(prefix / "pkgconfig") +
                          (pkg ? std::string(":") + pkg : ""));
        }
        return env;
    }

    std::string name;
};

bool toolsReady(const Shot& s) {
    return s.shows(kReadyLine, kGreen);
}

bool LauncherWindow::toTheBuildPage() const {
    if (!waitFor(toolsReady)) {
        return false;
    }
    click(kFooterRightX, kFooterY); // to Options
    if (!onPage(kOptions)) {
        return false;
    }
    click(kFooterRightX, kFooterY); // to Build
    return onPage(kBuild);
}
bool discCard(const Shot& s) {
    return s.shows(kCardLine, kGreen);
}
bool playPage(const Shot& s) {
    return s.count(kPlayButton, kPlayGold, 40) > 2000;
}
// The green check after "Build" in the sidebar.
bool buildDone(const Shot& s) {
    return s.shows(kBuildCheck, kGreen, 10);
}

// The launcher's processes that are still at work in `dir`: by their command line or their folder.
std::vector<std::string> processesIn(const fs::path& dir) {
    const std::string wanted = pathUtf8(dir);
    std::vector<std::string> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        std::string command = readFile(entry.path() / "cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        std::error_code unreadable;
        const std::string folder = pathUtf8(fs::read_symlink(entry.path() / "cwd", unreadable));
        if (command.find(wanted) != std::string::npos || folder.starts_with(wanted)) {
            found.push_back(command);
        }
    }
    return found;
}

// The processors this process may run on: in a container or under taskset,
// fewer than the machine has.
unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::thread::hardware_concurrency();
}

// Every processor kept busy while it lives.
class Load {
public:
    Load() {
        for (unsigned i = 0; i < std::max(2u, usableProcessors()); ++i) {
            burners.emplace_back([this] {
                while (!stop) {
                }
            });
        }
    }
    ~Load() { stop = true; }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::atomic<bool> stop{false};
    std::vector<std::jthread> burners;
};

class WindowJourney : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample = new Sample;
        for (const char* tool : {"xdotool", "import", "xorriso", "python3", "cmake", "ninja", "c++"}) {
            if (!test::installed(tool)) {
                sample->skip = std::string(tool) + " is not installed";
                return;
            }
        }
        // The launcher says 77 where it finds no display or no Vulkan driver.
        if (runProgram({pathUtf8(test::launcherExe()), "--smoke"}).exitCode == 77) {
            sample->skip = "no display or Vulkan driver";
            return;
        }
        const test::ProgramResult prepared = runProgram(
            {"sh", std::string(VLM_SOURCE_DIR) + "/sample/prepare.sh", pathUtf8(sample->dir.path())});
        if (prepared.exitCode != 0) {
            sample->failure = prepared.out + prepared.err;
            return;
        }
        fs::copy(sample->source, sample->broken, fs::copy_options::recursive);
        fs::copy(sample->source, sample->spare, fs::copy_options::recursive);
        fs::copy(sample->source, sample->other, fs::copy_options::recursive);
        test::writeFile(sample->broken / "CMakeLists.txt",
                        readFile(sample->broken / "CMakeLists.txt") +
                            "\nmessage(FATAL_ERROR \"broken on purpose\")\n");
    }
    static void TearDownTestSuite() {
        delete sample;
        sample = nullptr;
    }
    void SetUp() override {
        if (!sample->skip.empty()) {
            GTEST_SKIP() << sample->skip;
        }
        ASSERT_EQ(sample->failure, "");
    }
};

// Mouse only: every page in turn, a build, the game started, files dropped.
TEST_F(WindowJourney, ByMouseFromDiscToGameAndDrops) {
    const fs::path workspace = sample->dir / "work";
    const LauncherWindow window(sample->source, workspace, "mouse");
    ASSERT_TRUE(window.open());
    // A recognised disc without a build opens on the Tools page.
    ASSERT_TRUE(window.waitFor(toolsReady));
    window.save("1-tools");

    window.click(175, 166); // "Your disc" in the sidebar
    EXPECT_TRUE(window.waitFor(discCard));
    window.save("2-disc");

    window.click(kFooterRightX, kFooterY); // "Continue"
    EXPECT_TRUE(window.waitFor(toolsReady));
    window.click(kFooterRightX, kFooterY);
    ASSERT_TRUE(window.onPage(kOptions));
    window.save("3-options");
    const std::string remembered = readFile(window.launcherIni());
    window.click(600, 396); // near the left end of the jobs slider
    EXPECT_TRUE(waitUntil([&] { return readFile(window.launcherIni()) != remembered; }));
    EXPECT_NE(readFile(window.launcherIni()).find("jobs="), std::string::npos);
    window.save("4-options-jobs");

    window.click(kFooterRightX, kFooterY); // to the Build page
    ASSERT_TRUE(window.onPage(kBuild));
    window.save("5-build");
    window.click(kFooterRightX, kFooterY);                        // "Start building"
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a picture of the run, for a person only
    window.save("6-building");
    ASSERT_TRUE(window.waitFor(playPage, 600)) << readFile(workspace / "launcher.log");
    window.save("7-play");

    window.click(713, 390); // "Play"
    EXPECT_TRUE(
        waitUntil([&] { return readFile(workspace / "vlm.log").find("checksum: ") != std::string::npos; }));
    EXPECT_NE(readFile(workspace / "vlm.log").find("iso: " + pathUtf8(sample->disc)), std::string::npos);

    const fs::path notDisc = sample->dir / "notes.txt";
    test::writeFile(notDisc, "not a disc\n");
    window.drop(notDisc);
    EXPECT_TRUE(window.waitFor([](const Shot& s) { return !discCard(s) && s.shows(kPage, kRed); }));
    window.save("8-dropped-notes");
    // The zone turns gold while the disc hovers over the window, not under a
    // pointer that is elsewhere; once let go, the card is back.
    window.moveMouse(700, 650);
    EXPECT_TRUE(window.waitFor([](const Shot& s) { return s.count(kDropZoneTop, kGold) < 100; }));
    // The hold is long enough for a loaded machine to draw a frame or two while it lasts.
    const std::unique_ptr<test::RunningProgram> hovering = window.startDrop(sample->disc, 10000);
    EXPECT_TRUE(window.waitFor([](const Shot& s) { return s.count(kDropZoneTop, kGold) > 200; }, 10));
    window.save("9-dragging");
    EXPECT_EQ(hovering->wait(), 0) << hovering->output();
    EXPECT_TRUE(window.waitFor(discCard));
    window.save("10-dropped-disc");
}

// Keyboard only: Tab and Shift+Tab go through the sidebar, the page and the
// footer as one list, every page that opens has its primary action focused, so
// Enter goes on; Space and the arrows move the slider.
TEST_F(WindowJourney, ByKeyboardAloneFromDiscToGame) {
    const fs::path workspace = sample->dir / "work-keys";
    const LauncherWindow window(sample->source, workspace, "keys");
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.waitFor(toolsReady));
    window.key("shift+Tab"); // from "Continue" to "Back"
    window.key("Return");
    ASSERT_TRUE(window.waitFor(discCard));
    window.save("1-disc");
    window.key("Return"); // "Continue"
    ASSERT_TRUE(window.waitFor(toolsReady));
    window.key("Return");
    ASSERT_TRUE(window.onPage(kOptions));
    window.save("2-options");

    // From "Continue", Tab goes round: the four reachable sidebar entries,
    // "Change..." and the jobs slider, which Ctrl+Enter opens for typing.
    for (int i = 0; i < 6; ++i) {
        window.key("Tab");
    }
    window.keyWith("ctrl", "Return");
    window.key("ctrl+a");
    window.typeText("3");
    window.key("Return");
    EXPECT_TRUE(waitUntil([&] {
        return readFile(window.launcherIni()).find("jobs=3\n") != std::string::npos;
    })) << readFile(window.launcherIni());
    window.save("3-options-jobs");
    for (int i = 0; i < kItemsAfterSlider; ++i) {
        window.key("Tab");
    }
    window.key("Return"); // "Continue"
    ASSERT_TRUE(window.onPage(kBuild));
    window.save("4-build");
    window.key("Return"); // "Start building"
    ASSERT_TRUE(window.waitFor(playPage, 600)) << readFile(workspace / "launcher.log");
    window.save("5-play");
    window.key("Return"); // "Play"
    EXPECT_TRUE(
        waitUntil([&] { return readFile(workspace / "vlm.log").find("checksum: ") != std::string::npos; }));
}

// A tree whose game cannot be configured: the run stops with its error in red
// under the stages, and the log opens by itself.
TEST_F(WindowJourney, AFailedBuildShowsItsErrorAndOpensTheLog) {
    const fs::path workspace = sample->dir / "work-broken";
    const LauncherWindow window(sample->broken, workspace, "failed");
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.toTheBuildPage());
    window.click(kFooterRightX, kFooterY); // "Start building"
    // The stage's red mark alone is a few dozen pixels; the error line is hundreds.
    ASSERT_TRUE(window.waitFor([](const Shot& s) { return s.count(kPage, kRed) > 300; }, 600))
        << readFile(workspace / "launcher.log");
    EXPECT_NE(readFile(workspace / "launcher.log").find("broken on purpose"), std::string::npos);
    // The log's lines fill the lower part of the page, which is empty while it is hidden.
    EXPECT_TRUE(window.waitFor([](const Shot& s) { return s.count({320, 450, 1100, 680}, kMuted) > 300; }));
    // The open log takes no room from the error: both share the view, the page
    // scrolled so far as they need.
    EXPECT_GT(window.shot().count(kPage, kRed), 300);
    window.save("1-failed");
}

// A compiler killed for want of memory: the footer offers fewer jobs beside
// "Build again", and pressing it saves the count and builds with it at once.
TEST_F(WindowJourney, OutOfMemoryBuildsAgainWithFewerJobs) {
    const fs::path tree = sample->dir / "oom";
    fs::copy(sample->source, tree, fs::copy_options::recursive);
    // Killed on the first translated file it compiles, as the kernel's OOM killer does; real after that.
    const fs::path compiler = sample->dir / "oom-bin" / "c++";
    const fs::path once = sample->dir / "oom-killed";
    test::writeFile(compiler, "#!/bin/sh\ncase \"$*\" in *FUN_*) [ -e '" + pathUtf8(once) +
                                  "' ] || { touch '" + pathUtf8(once) +
                                  "'; kill -KILL $$; } ;; esac\nexec /usr/bin/c++ \"$@\"\n");
    fs::permissions(compiler, fs::perms::owner_all);
    const fs::path workspace = sample->dir / "work-oom";
    const LauncherWindow window(tree, workspace, "oom", {"--disc", pathUtf8(sample->disc), "--jobs", "4"},
                                {"CXX=" + pathUtf8(compiler)});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.toTheBuildPage());
    window.click(kFooterRightX, kFooterY); // "Start building"
    ASSERT_TRUE(window.waitFor([](const Shot& s) { return s.count(kPage, kRed) > 300; }, 600))
        << readFile(workspace / "launcher.log");
    EXPECT_NE(readFile(workspace / "launcher.log").find("\nCause: out of memory: "), std::string::npos)
        << readFile(workspace / "launcher.log");
    window.save("1-out-of-memory");

    window.click(kFooterRightX - 190, kFooterY); // "Build again with 2 jobs", beside "Build again"
    EXPECT_TRUE(waitUntil([&] {
        return readFile(window.launcherIni()).find("\njobs=2\n") != std::string::npos;
    })) << readFile(window.launcherIni());
    ASSERT_TRUE(window.waitFor(playPage, 600)) << readFile(workspace / "launcher.log");
    EXPECT_NE(readFile(workspace / "launcher.log")
                  .find("$ ninja -C " + pathUtf8(tree / "build" / "game") + " -j 2 vlm\n"),
              std::string::npos)
        << readFile(workspace / "launcher.log");
    window.save("2-built");
}

// A disc that does not match: under the red error the page says why, in plain text.
TEST_F(WindowJourney, AMismatchedDiscSaysWhyUnderItsError) {
    const std::vector<test::DiscDamage> damages =
        test::discDamages({7,
                           "MOVIES/INTRO.PSS",
                           31257,
                           {"DATA/SOUND/BANK0.BIN", "SLUS_990.17", "SYSTEM.CNF"},
                           "DATA/SOUND/",
                           "BANK1.BIN",
                           "BANK2.BIN"});
    for (std::size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(damages[i].what);
        const std::string name = "mismatch" + std::to_string(i + 1);
        const fs::path disc = sample->dir / (name + ".iso");
        fs::copy_file(sample->disc, disc, fs::copy_options::overwrite_existing);
        damages[i].apply(disc);
        const fs::path workspace = sample->dir / ("work-" + name);
        const LauncherWindow window(sample->source, workspace, name, {"--disc", pathUtf8(disc)});
        ASSERT_TRUE(window.open());
        ASSERT_TRUE(window.toTheBuildPage());
        window.click(kFooterRightX, kFooterY); // "Start building"
        const Shot failed = window.waitFor([](const Shot& s) { return s.count(kPage, kRed) > 300; }, 120);
        ASSERT_TRUE(failed) << readFile(workspace / "launcher.log");
        EXPECT_TRUE(readFile(workspace / "launcher.log").ends_with(damages[i].cause + "\n"))
            << readFile(workspace / "launcher.log");
        // The error's rows, and the cause's text just below them.
        int lastRed = 0;
        for (int y = kPage.y0; y < kPage.y1; ++y) {
            if (failed.count({kPage.x0 + 60, y, kPage.x1, y + 1}, kRed) > 3) {
                lastRed = y;
            }
        }
        ASSERT_GT(lastRed, 0);
        EXPECT_GT(failed.count({kPage.x0 + 25, lastRed + 4, kPage.x1, lastRed + 22}, kInk), 150);
        window.save("1-failed");
    }
}

// Where a window of `width` x `height` at `scale` shows its page's body:
// right of the sidebar, under the header and above the footer.
Rect pageBody(int width, int height, int scale) {
    return {309 * scale, 140 * scale, width - 63 * scale, height - 92 * scale};
}

// The lowest row of the page with a red text line right of the stages' marks; 0 when none is.
int lastRedRow(const Shot& shot, const Rect& page, int scale) {
    int last = 0;
    for (int y = page.y0; y < page.y1; ++y) {
        if (shot.count({page.x0 + 60 * scale, y, page.x1, y + 1}, kRed) > 3) {
            last = y;
        }
    }
    return last;
}

// The text lines in Muted under `top`: runs of rows that hold some of its pixels.
int mutedLinesBelow(const Shot& shot, const Rect& page, int top) {
    int lines = 0;
    bool inLine = false;
    for (int y = top; y < page.y1; ++y) {
        const bool muted = shot.count({page.x0, y, page.x1, y + 1}, kMuted) > 2;
        lines += muted && !inLine ? 1 : 0;
        inLine = muted;
    }
    return lines;
}

// A failed run keeps its error, the cause under it and the log's last lines in
// view, at the size the window opens with and at its smallest, at scale 1 and 2:
// the error and the log share the page's height.
TEST_F(WindowJourney, AFailedRunKeepsItsErrorAndLogInViewAtEverySize) {
    struct Case {
        const char* name;
        bool badDisc; // a disc that does not match, else a game that cannot be configured
        int scale;
        std::vector<std::pair<int, int>> sizes; // the first is the size the window opens with
    };
    const std::vector<Case> cases = {
        {"failed-size", false, 1, {{1180, 780}, {900, 640}}},
        {"failed-scaled", false, 2, {{1800, 1280}}},
        {"disc-size", true, 1, {{1180, 780}, {900, 640}}},
        {"disc-scaled", true, 2, {{1800, 1280}}},
    };
    const fs::path badDisc = sample->dir / "in-view.iso";
    fs::copy_file(sample->disc, badDisc, fs::copy_options::overwrite_existing);
    const test::DiscDamage damage = test::discDamages({7,
                                                       "MOVIES/INTRO.PSS",
                                                       31257,
                                                       {"DATA/SOUND/BANK0.BIN", "SLUS_990.17", "SYSTEM.CNF"},
                                                       "DATA/SOUND/",
                                                       "BANK1.BIN",
                                                       "BANK2.BIN"})[0];
    damage.apply(badDisc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path workspace = sample->dir / ("work-" + std::string(c.name));
        const LauncherWindow window(c.badDisc ? sample->source : sample->broken, workspace, c.name,
                                    {"--disc", pathUtf8(c.badDisc ? badDisc : sample->disc)},
                                    {"SDL_VIDEO_X11_SCALING_FACTOR=" + std::to_string(c.scale)});
        ASSERT_TRUE(window.open());
        if (c.scale != 1) {
            window.resize(c.sizes[0].first, c.sizes[0].second);
        }
        // By keyboard, which needs no places: every page that opens focuses its main action.
        ASSERT_TRUE(window.onPage(kTools, c.scale));
        ASSERT_TRUE(window.idle());
        window.key("Return"); // "Continue"
        ASSERT_TRUE(window.onPage(kOptions, c.scale));
        window.key("Return"); // "Continue"
        ASSERT_TRUE(window.onPage(kBuild, c.scale));
        window.key("Return"); // "Start building"
        ASSERT_TRUE(window.waitFor(
            [&](const Shot& s) {
                return s.count(pageBody(s.width, s.height, c.scale), kRed) > 300 * c.scale * c.scale;
            },
            600))
            << readFile(workspace / "launcher.log");
        for (const auto& [width, height] : c.sizes) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            window.resize(width, height);
            ASSERT_TRUE(window.idle());
            const Shot shot = window.shot();
            window.save(std::to_string(width) + "x" + std::to_string(height));
            ASSERT_EQ(shot.width, width);
            const Rect page = pageBody(width, height, c.scale);
            const int red = lastRedRow(shot, page, c.scale);
            ASSERT_GT(red, page.y0) << "no error in view";
            if (c.badDisc) {
                EXPECT_GT(shot.count({page.x0 + 25 * c.scale, red + 4 * c.scale, page.x1, red + 22 * c.scale},
                                     kInk),
                          150 * c.scale)
                    << "no cause under the error";
            }
            EXPECT_GE(mutedLinesBelow(shot, page, red + 2 * c.scale), 5) << "the log's lines are out of view";
        }
    }
}

// The release archive unpacked as a player unpacks it and the window started
// from there, with an empty home and a search path of the compiler and base
// programs alone: the Tools page lists what the payload brings with its
// versions, and the journey from the disc to the game works with its tools.
TEST_F(WindowJourney, FromTheReleaseArchiveDiscToGame) {
    const test::ReleaseBundle bundle = test::unpackRelease(sample->dir / "release");
    if (!bundle.skip.empty()) {
        GTEST_SKIP() << bundle.skip;
    }
    ASSERT_EQ(bundle.failure, "");
    const fs::path bare = sample->dir / "bare-path";
    test::makeBarePath(bare);
    fs::create_directories(sample->dir / "release-home");
    const fs::path workspace = sample->dir / "release-games";
    const LauncherWindow window(
        {pathUtf8(bundle.launcher()), "--disc", pathUtf8(bundle.disc), "--workspace", pathUtf8(workspace)},
        "release", {"HOME=" + pathUtf8(sample->dir / "release-home"), "PATH=" + pathUtf8(bare)});
    ASSERT_TRUE(window.open()) << bundle.root;
    ASSERT_TRUE(window.waitFor(toolsReady));
    window.save("1-tools");

    window.click(175, 166); // "Your disc" in the sidebar
    EXPECT_TRUE(window.waitFor(discCard));
    window.save("2-disc");
    window.click(kFooterRightX, kFooterY); // "Continue" to the Tools page
    EXPECT_TRUE(window.waitFor(toolsReady));
    window.click(kFooterRightX, kFooterY);
    ASSERT_TRUE(window.onPage(kOptions));
    window.click(kFooterRightX, kFooterY);
    ASSERT_TRUE(window.onPage(kBuild));
    window.click(kFooterRightX, kFooterY); // "Start building"
    ASSERT_TRUE(window.waitFor(playPage, 600)) << readFile(workspace / "launcher.log");
    window.save("3-play");
    EXPECT_NE(readFile(workspace / "launcher.log")
                  .find("$ " + pathUtf8(bundle.root / "payload/python/bin/python3")),
              std::string::npos);

    window.click(713, 390); // "Play"
    EXPECT_TRUE(
        waitUntil([&] { return readFile(workspace / "vlm.log").find("checksum: ") != std::string::npos; }));
}

// A desktop without a file-dialog service (no portal, no zenity): Browse says
// so and gives a field, and a typed path reaches the disc card as a drop does.
TEST_F(WindowJourney, BrowseWithoutADialogServiceTakesATypedPath) {
    const LauncherWindow window(sample->source, sample->dir / "work-typed", "typed", {},
                                {"SDL_FILE_DIALOG_DRIVER=none"});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.waitFor([](const Shot& s) { return s.count(kDropZoneTop, kGold) > 100; }));
    window.click(713, 418); // "Browse..."
    ASSERT_TRUE(window.waitFor([](const Shot& s) { return s.shows(kBelowDropZone, kAmber, 200); }));
    window.save("1-path-field");
    window.typeText(pathUtf8(sample->disc)); // the field has the keyboard
    window.key("Return");
    EXPECT_TRUE(window.waitFor(discCard));
    window.save("2-typed-disc");
    // The field went with the path it took: the keyboard is on "Continue".
    ASSERT_TRUE(window.idle());
    window.key("Return");
    EXPECT_TRUE(window.onPage(kTools)) << "the focus went with the field";
}

// The page the window opens on hands the keyboard to its main action, as a
// page opened later does: with no disc, Enter at once is "Browse...".
TEST_F(WindowJourney, TheFirstPageFocusesItsMainAction) {
    const LauncherWindow window(sample->source, sample->dir / "work-first-focus", "first-focus", {},
                                {"SDL_FILE_DIALOG_DRIVER=none"});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.waitFor([](const Shot& s) { return s.count(kDropZoneTop, kGold) > 100; }));
    ASSERT_TRUE(window.idle());
    window.save("1-opened");
    window.key("Return");
    EXPECT_TRUE(window.waitFor([](const Shot& s) { return s.shows(kBelowDropZone, kAmber, 200); }, 5));
    window.save("2-after-enter");
}

// A button whose label changes keeps the focus: Enter on "Start building"
// leaves it on "Cancel", and Enter there stops the build.
TEST_F(WindowJourney, TheFocusStaysOnAButtonWhoseLabelChanges) {
    const fs::path tree = sample->dir / "kept-focus"; // a build of its own, broken off
    fs::copy(sample->spare, tree, fs::copy_options::recursive);
    const fs::path workspace = sample->dir / "work-kept-focus";
    const LauncherWindow window(tree, workspace, "kept-focus",
                                {"--disc", pathUtf8(sample->disc), "--jobs", "1"});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.waitFor(toolsReady));
    window.key("Return"); // "Continue"
    ASSERT_TRUE(window.onPage(kOptions));
    window.key("Return"); // "Continue"
    ASSERT_TRUE(window.onPage(kBuild));
    window.key("Return"); // "Start building", the page's main action
    ASSERT_TRUE(waitUntil([&] { return fs::exists(workspace / "launcher.log"); }));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    window.save("1-building");
    window.key("Return"); // "Cancel", in its place
    // The run stopped: the gold "Build again" stands where "Cancel" was.
    EXPECT_TRUE(
        window.waitFor([](const Shot& s) { return s.count(kFooterRightButton, kPlayGold, 40) > 1000; }, 20))
        << readFile(workspace / "launcher.log");
    window.save("2-cancelled");
}

// The keyboard's focus on a segment that is already selected ("1x") shows as
// clearly as on any other control: an ink outline, not a faint second gold one.
TEST_F(WindowJourney, TheFocusOnASelectedSegmentIsClear) {
    const LauncherWindow window(sample->source, sample->dir / "work-segment", "segment");
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.waitFor(toolsReady));
    window.key("Return"); // "Continue"
    ASSERT_TRUE(window.onPage(kOptions));
    // From "Continue", Tab goes round: the four reachable sidebar entries,
    // "Change..." and the jobs slider; the next is "1x".
    for (int i = 0; i < 6; ++i) {
        window.key("Tab");
    }
    ASSERT_TRUE(window.idle());
    const int before = window.waitFor([](const Shot&) { return true; }).count(kPage, kInk, 12);
    window.key("Tab");
    ASSERT_TRUE(window.idle());
    const Shot after = window.waitFor([](const Shot&) { return true; });
    window.save("1-focused-selection");
    EXPECT_GT(after.count(kPage, kInk, 12) - before, 150);
}

// The jobs slider by keyboard: with the focus, Left and Right move it and
// each value is saved; Enter leaves it a slider (typed digits change nothing),
// and only Ctrl+Enter or a double click opens it for typing.
TEST_F(WindowJourney, TheJobsSliderTakesTheArrowsAndTypesOnlyWhenAsked) {
    const LauncherWindow window(sample->source, sample->dir / "work-slider-keys", "slider-keys",
                                {"--disc", pathUtf8(sample->disc), "--jobs", "4"});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.waitFor(toolsReady));
    window.key("Return"); // "Continue"
    ASSERT_TRUE(window.onPage(kOptions));
    for (int i = 0; i < 6; ++i) { // from "Continue" round to the jobs slider
        window.key("Tab");
    }
    const auto saved = [&](const std::string& jobs) {
        return waitUntil(
            [&] { return readFile(window.launcherIni()).find("jobs=" + jobs + "\n") != std::string::npos; },
            10);
    };
    window.key("Left");
    EXPECT_TRUE(saved("3")) << readFile(window.launcherIni());
    window.key("Right");
    window.key("Right");
    EXPECT_TRUE(saved("5")) << readFile(window.launcherIni());
    window.save("1-arrows");
    EXPECT_TRUE(window.onPage(kOptions)) << "an arrow moved the focus off the page";

    window.key("Return");
    window.typeText("2");
    window.key("Return");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(saved("5")) << "Enter opened the slider for typing: " << readFile(window.launcherIni());
    window.keyWith("ctrl", "Return");
    window.key("ctrl+a");
    window.typeText("2");
    window.key("Return");
    EXPECT_TRUE(saved("2")) << readFile(window.launcherIni());
    window.save("2-typed");
    window.doubleClick(900, 396); // on the slider
    window.keyWith("ctrl", "a");
    window.typeText("6");
    window.key("Return");
    EXPECT_TRUE(saved("6")) << "a double click did not open it for typing: "
                            << readFile(window.launcherIni());
}

// The launcher on the sample without the SDL3 the tests build with: the
// check finds none and offers to install it.
std::vector<std::string> withoutSdl3(const std::string& name) {
    return {pathUtf8(test::launcherExe()),
            "--repo",
            pathUtf8(sample->source),
            "--disc",
            pathUtf8(sample->disc),
            "--workspace",
            pathUtf8(sample->dir / ("work-" + name))};
}
std::vector<std::string> withoutSdl3Environment() {
    return {"HOME=" + pathUtf8(sample->dir / "home"),
            "SDL3_DIR=", "CMAKE_PREFIX_PATH=", "PKG_CONFIG_PATH=" + pathUtf8(sample->dir / "no-packages")};
}
// Where that page shows its install button under the table of tools, and
// "Copy" beside the command once a Tab has scrolled it into view.
constexpr Rect kInstallButton{300, 540, 720, 650};
constexpr Rect kCopyButton{1000, 620, 1100, 672};
bool installOffered(const Shot& s) {
    return s.count(kInstallButton, kGold, 40) > 1000;
}

// How many pixels inside `rect` differ between two shots of one size.
int changedPixels(const Shot& a, const Shot& b, const Rect& rect) {
    int changed = 0;
    for (int y = rect.y0; y < rect.y1; ++y) {
        for (int x = rect.x0; x < rect.x1; ++x) {
            const std::size_t at = 3 * (static_cast<std::size_t>(y) * a.width + x);
            changed += a.rgb.compare(at, 3, b.rgb, at, 3) != 0 ? 1 : 0;
        }
    }
    return changed;
}

// With a tool missing, the Tools page hands the keyboard to its "Install ..."
// button, the action a player most likely wants there, once the check has
// ended: a Tab then takes the focus away from it.
TEST_F(WindowJourney, TheToolsPageFocusesItsInstallButton) {
    const LauncherWindow window(withoutSdl3("install-focus"), "install-focus", withoutSdl3Environment());
    ASSERT_TRUE(window.open());
    if (!window.waitFor(installOffered)) {
        window.save("0-no-offer");
        GTEST_SKIP() << "this system has every tool, or offers no installer";
    }
    ASSERT_TRUE(window.idle());
    const Shot focused = window.shot();
    window.save("1-install-focused");
    window.key("Tab");
    ASSERT_TRUE(window.idle());
    window.save("2-after-tab");
    EXPECT_GT(changedPixels(focused, window.shot(), kInstallButton), 200)
        << "the focus was not on the install button";
}

// "Copy" keeps the focus while it says "Copied" and after: a Tab then moves
// the focus on from it, rather than being lost.
TEST_F(WindowJourney, CopyKeepsTheFocusWhileItSaysCopied) {
    const LauncherWindow window(withoutSdl3("copied-focus"), "copied-focus", withoutSdl3Environment());
    ASSERT_TRUE(window.open());
    if (!window.waitFor(installOffered)) {
        GTEST_SKIP() << "this system has every tool, or offers no installer";
    }
    ASSERT_TRUE(window.idle());
    window.key("Tab"); // from the install button to "Copy" beside the command
    ASSERT_TRUE(window.idle());
    window.key("Return");
    window.save("1-copied");
    std::this_thread::sleep_for(std::chrono::seconds(3)); // "Copied" is said for 2 s
    ASSERT_TRUE(window.idle());
    const Shot before = window.shot();
    window.save("2-copy-again");
    window.key("Tab");
    ASSERT_TRUE(window.idle());
    window.save("3-after-tab");
    EXPECT_GT(changedPixels(before, window.shot(), kCopyButton), 100) << "the focus was not on \"Copy\"";
}

// A slider dragged past the window's edge and let go there ends its drag: the
// next click counts, on a picture choice as on the footer's button.
TEST_F(WindowJourney, AClickAfterADragLetGoOutsideTheWindowCounts) {
    const LauncherWindow window(sample->source, sample->dir / "work-drag", "drag");
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.waitFor(toolsReady));
    window.key("Return"); // "Continue"
    ASSERT_TRUE(window.onPage(kOptions));
    const std::string remembered = readFile(window.launcherIni());
    window.drag(700, 396, -120, 396); // the jobs slider, to the far left and beyond
    EXPECT_TRUE(waitUntil([&] { return readFile(window.launcherIni()) != remembered; }));
    EXPECT_NE(readFile(window.launcherIni()).find("jobs=1\n"), std::string::npos)
        << readFile(window.launcherIni());
    window.save("1-dragged-out");
    window.click(776, 541); // "2x"
    const fs::path settings = sample->dir / "data-drag" / "settings.ini";
    EXPECT_TRUE(waitUntil([&] { return readFile(settings).find("scale = 2") != std::string::npos; }, 10))
        << "the first click after the drag was lost: " << readFile(settings);
    window.save("2-clicked");
}

// Start, Cancel and Build again share one spot: a double click on "Start
// building" starts the build and leaves it running to its end.
TEST_F(WindowJourney, ADoubleClickOnStartKeepsTheBuildRunning) {
    const fs::path workspace = sample->dir / "work-double";
    const LauncherWindow window(sample->source, workspace, "double");
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.toTheBuildPage());
    window.doubleClick(kFooterRightX, kFooterY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    window.save("1-after-double-click");
    ASSERT_EQ(readFile(workspace / "launcher.log").find("Cancelled."), std::string::npos);
    ASSERT_TRUE(window.waitFor(playPage, 600)) << readFile(workspace / "launcher.log");
    EXPECT_EQ(readFile(workspace / "launcher.log").find("Cancelled."), std::string::npos);
    window.save("2-play");
}

// An idle window draws nothing, yet a click after a long wait is drawn at
// once: nothing but the click itself asks for the frames that show it.
TEST_F(WindowJourney, AnIdleWindowDrawsNothingAndWakesForAClick) {
    const LauncherWindow window(sample->source, sample->dir / "work-idle", "idle");
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.waitFor(toolsReady));
    ASSERT_TRUE(window.idle()) << "the idle window kept drawing";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    window.click(175, 166); // "Your disc" in the sidebar
    EXPECT_TRUE(window.waitFor(discCard));
    window.save("1-woken");
}

// While a build runs on another page, that page stays still; the build's end
// still shows there by itself, and on the Build page it leads to the Play page.
TEST_F(WindowJourney, ABuildsEndShowsWithoutInput) {
    const fs::path workspace = sample->dir / "work-end";
    const LauncherWindow window(sample->other, workspace, "end",
                                {"--disc", pathUtf8(sample->disc), "--jobs", "1"});
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.toTheBuildPage());
    window.click(kFooterRightX, kFooterY); // "Start building"
    ASSERT_TRUE(waitUntil([&] { return fs::exists(workspace / "launcher.log"); }));
    window.click(175, 260); // "Options" in the sidebar, the build still running
    ASSERT_TRUE(window.onPage(kOptions));
    EXPECT_FALSE(buildDone(window.shot()));
    ASSERT_TRUE(window.waitFor(buildDone, 600)) << readFile(workspace / "launcher.log");
    window.save("1-ended-elsewhere");

    window.click(175, 307); // "Build" in the sidebar
    ASSERT_TRUE(window.onPage(kBuild));
    window.click(kFooterRightX, kFooterY); // "Build again"
    ASSERT_TRUE(window.waitFor(playPage, 600)) << readFile(workspace / "launcher.log");
    window.save("2-play");
}

// Closed in the middle of a build on a machine that is busy on every core, the
// launcher ends within seconds, and its build ends with it.
TEST_F(WindowJourney, ClosedMidBuildUnderLoadItEndsWithItsBuild) {
    // Xvfb starts afresh when its last client leaves, and a launcher that starts
    // meanwhile finds no display: this client stays from round to round.
    const test::RunningProgram client({test::kSystemPython, "-c",
                                       "import time; from Xlib import display; d = display.Display(); "
                                       "time.sleep(3600)"});
    const Load load;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A tree of its own each round, so every build starts from nothing.
        const fs::path tree = sample->dir / ("closed-" + std::to_string(round));
        fs::copy(sample->spare, tree, fs::copy_options::recursive);
        const fs::path workspace = sample->dir / ("work-closed-" + std::to_string(round));
        LauncherWindow window(tree, workspace, "closed", {"--disc", pathUtf8(sample->disc), "--jobs", "2"});
        ASSERT_TRUE(window.open()) << window.failure();
        ASSERT_TRUE(window.toTheBuildPage());
        window.click(kFooterRightX, kFooterY); // "Start building"
        ASSERT_TRUE(waitUntil([&] { return fs::exists(workspace / "launcher.log"); }));
        // Each round breaks the build off at another point.
        std::this_thread::sleep_for(std::chrono::milliseconds(600 * round));
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(window.close());
        EXPECT_EQ(window.exitCode(10), 0);
        // For the figures: how long the close took.
        RecordProperty(
            "close" + std::to_string(round) + "Seconds",
            std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count()));
        EXPECT_TRUE(waitUntil([&] { return processesIn(tree).empty(); }, 5))
            << ::testing::PrintToString(processesIn(tree));
    }
}

} // namespace
} // namespace vlm::launcher
