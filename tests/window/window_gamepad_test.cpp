// The launcher's own window road in this process, on the virtual X display of
// headless.sh, driven by a virtual gamepad that SDL attaches as if one were
// plugged in: the D-pad and the south button alone go from the Disc page to
// the game, and the sticks' noise at rest draws nothing. Screenshots stay in the build folder for a person to
// look at.

#include "launcher/foundation/command_line.h"
#include "launcher/foundation/paths.h"
#include "launcher/window/window_road.h"
#include "real_window.h"
#include "virtual_pad.h"

#include <SDL3/SDL.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::Rect;
using test::Rgb;
using test::Shot;
using test::VirtualPad;

constexpr Rect kCardLine{410, 340, 830, 375};  // "Recognised. ..." on the disc card
constexpr Rect kReadyLine{309, 220, 600, 246}; // "Everything the build needs is here."
constexpr Rect kPlayButton{620, 365, 800, 415};
constexpr Rgb kGreen{112, 222, 142};
constexpr Rgb kPlayGold{240, 196, 90};

void save(const std::string& id, const std::string& step) {
    const fs::path png = fs::path(VLM_GAMEPAD_DIR) / ("gamepad-" + step + ".png");
    fs::create_directories(png.parent_path());
    test::runProgram({"timeout", "30", "import", "-window", id, png.string()});
}

bool toolsReady(const Shot& s) {
    return s.shows(kReadyLine, kGreen);
}

// How many frames the window has shown.
long framesShown(const fs::path& countFile) {
    return std::atol(readFile(countFile).c_str());
}

// The frames the window has shown, once it has shown none for two seconds.
long framesWhenIdle(const fs::path& countFile) {
    long frames = 0;
    test::waitUntil([&] {
        frames = framesShown(countFile);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return framesShown(countFile) == frames;
    });
    return frames;
}

// Both sticks wandering within ±300 for two seconds, as a worn pad's do at rest.
void stickNoise(const VirtualPad& pad) {
    for (int step = 0; step < 20; ++step) {
        const auto value = static_cast<Sint16>(step % 2 == 0 ? 300 : -300);
        for (const SDL_GamepadAxis axis : {SDL_GAMEPAD_AXIS_LEFTX, SDL_GAMEPAD_AXIS_LEFTY,
                                           SDL_GAMEPAD_AXIS_RIGHTX, SDL_GAMEPAD_AXIS_RIGHTY}) {
            pad.axis(axis, static_cast<Sint16>(axis % 2 == 0 ? value : -value));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The pad's presses, from the window's first picture to the game's start. Runs
// beside the window road, which owns the main thread.
void drive(const fs::path& workspace, const fs::path& countFile, std::string& failure) {
    const auto fail = [&failure](const std::string& why) {
        failure = why;
    };
    if (!test::waitUntil([] { return SDL_WasInit(SDL_INIT_GAMEPAD) != 0; })) {
        return fail("SDL's gamepad subsystem never started");
    }
    // Returns once the window road's loop pumps events: its set-up, during which
    // the GPU driver may change the environment, is over before any child is started here.
    SDL_RunOnMainThread([](void*) {}, nullptr, true);
    std::string id;
    if (!test::waitUntil([&] { return !(id = test::launcherWindowId()).empty(); })) {
        return fail("no window appeared");
    }
    const VirtualPad pad; // attached by the running loop
    if (!pad) {
        return fail(std::string("no virtual gamepad: ") + SDL_GetError());
    }
    if (test::waitForShot(id, toolsReady, test::kWindowSeconds).empty()) {
        return fail("the Tools page never found its tools");
    }
    // The pad's first moves also tell its triggers at rest: noise draws nothing,
    // and the press after it is seen at once.
    const long still = framesWhenIdle(countFile);
    stickNoise(pad);
    if (const long drawn = framesShown(countFile) - still; drawn != 0) {
        return fail("the sticks' noise drew " + std::to_string(drawn) + " frames");
    }
    pad.press(SDL_GAMEPAD_BUTTON_DPAD_LEFT); // from "Continue" to "Back"
    pad.press(SDL_GAMEPAD_BUTTON_SOUTH);
    if (test::waitForShot(
            id, [](const Shot& s) { return s.shows(kCardLine, kGreen); }, 30)
            .empty()) {
        return fail("the pad did not go back to the Disc page");
    }
    save(id, "1-disc");
    const std::pair<int, const char*> pages[] = {{1, "2-tools"}, {2, "3-options"}, {3, "4-build"}};
    for (const std::pair<int, const char*>& next : pages) {
        const int page = next.first;
        const char* name = next.second;
        pad.press(SDL_GAMEPAD_BUTTON_SOUTH); // the focused primary action: "Continue"
        if (test::waitForShot(
                id, [page](const Shot& s) { return test::selectedPage(s) == page; }, 30)
                .empty()) {
            return fail(std::string("the south button did not open ") + name);
        }
        save(id, name);
    }
    pad.press(SDL_GAMEPAD_BUTTON_SOUTH); // "Start building"
    if (test::waitForShot(
            id, [](const Shot& s) { return s.count(kPlayButton, kPlayGold, 40) > 2000; }, 600)
            .empty()) {
        return fail("the build never reached the Play page: " + readFile(workspace / "launcher.log"));
    }
    save(id, "5-play");
    pad.press(SDL_GAMEPAD_BUTTON_SOUTH); // "Play"
    if (!test::waitUntil(
            [&] { return readFile(workspace / "vlm.log").find("checksum: ") != std::string::npos; })) {
        return fail("Play did not start the game");
    }
    save(id, "6-started");
}

TEST(WindowGamepad, DPadAndSouthButtonGoFromTheDiscToTheGame) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display";
    }
    for (const char* tool : {"xdotool", "import", "xorriso", "cmake", "ninja", "c++"}) {
        if (!test::installed(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    if (test::runProgram({pathUtf8(test::launcherExe()), "--smoke"}).exitCode == 77) {
        GTEST_SKIP() << "no display or Vulkan driver";
    }
    const test::TempDir dir;
    const test::ProgramResult prepared =
        test::runProgram({"sh", std::string(VLM_SOURCE_DIR) + "/sample/prepare.sh", pathUtf8(dir.path())});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.out << prepared.err;
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    // The launcher's folders and the SDL3 it was built with, for the whole of
    // this one-test process: set before SDL starts its threads and never put
    // back, since SDL's threads may read the environment up to the very end.
    const std::string sdl = VLM_SDL3_DIR;
    const char* pkg = std::getenv("PKG_CONFIG_PATH");
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"HOME", pathUtf8(dir / "home")},
        {"XDG_DATA_HOME", pathUtf8(dir / "data")},
        {"XDG_RUNTIME_DIR", pathUtf8(dir / "runtime")},
        {"VLM_SETTINGS_FILE", pathUtf8(dir / "settings.ini")},
        {"VLM_FRAME_COUNT_FILE", pathUtf8(dir / "frames")},
    };
    for (const auto& [name, value] : settings) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (!sdl.empty()) {
        setenv("SDL3_DIR", sdl.c_str(), 1);
        const std::string pkgConfig = pathUtf8(fs::path(sdl).parent_path().parent_path() / "pkgconfig") +
                                      (pkg != nullptr ? std::string(":") + pkg : "");
        setenv("PKG_CONFIG_PATH", pkgConfig.c_str(), 1);
    }

    const fs::path workspace = dir / "work";
    CommandLine line;
    line.repo = pathUtf8(dir / "source");
    line.disc = pathUtf8(dir / "disc.iso");
    line.workspace = pathUtf8(workspace);
    std::string failure;
    std::thread driver([&] {
        drive(workspace, dir / "frames", failure);
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    });
    const int code = runWindow(line, std::nullopt, "");
    driver.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace vlm::launcher
