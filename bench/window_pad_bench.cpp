// Processor time of the launcher's window over 10 s each with a gamepad
// plugged in: at rest, and with the noise of a worn stick (both sticks
// wandering within ±300 every 100 ms), with the frames the window showed.
// Goal: the noise costs at most 2 % of a core. The window road runs in this
// process, on the virtual X display of tests/window/headless.sh, with a
// virtual pad that SDL attaches as if one were plugged in.

#include "launcher/foundation/child_process.h"
#include "launcher/foundation/command_line.h"
#include "launcher/foundation/paths.h"
#include "launcher/window/window_road.h"
#include "real_window.h"
#include "support/test_support.h"
#include "virtual_pad.h"

#include <SDL3/SDL.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vlm::launcher::pathUtf8;

constexpr auto kMeasured = 10s;

// User and system time of all of this process's threads, the GPU driver's included.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long framesShown(const fs::path& countFile) {
    return std::atol(vlm::test::readFile(countFile).c_str());
}

// Until no frame was shown for two seconds (start-up and the tool check are over), at most a minute.
void settle(const fs::path& countFile) {
    long last = -1;
    for (int i = 0; i < 30 && framesShown(countFile) != last; ++i) {
        last = framesShown(countFile);
        std::this_thread::sleep_for(2s);
    }
}

void measure(const char* what, const fs::path& countFile) {
    const double before = processorSeconds();
    const long framesBefore = framesShown(countFile);
    std::this_thread::sleep_for(kMeasured);
    const double used = processorSeconds() - before;
    std::printf("window_pad_bench: %-12s %6.2f %% of a core, %4ld frames over 10 s\n", what,
                used * 100 / std::chrono::duration<double>(kMeasured).count(),
                framesShown(countFile) - framesBefore);
    std::fflush(stdout);
}

void drive(const fs::path& countFile, std::string& failure) {
    if (!vlm::test::waitUntil([] { return SDL_WasInit(SDL_INIT_GAMEPAD) != 0; })) {
        failure = "SDL's gamepad subsystem never started";
        return;
    }
    SDL_RunOnMainThread([](void*) {}, nullptr, true); // the loop pumps events
    const vlm::test::VirtualPad pad;
    if (!pad) {
        failure = std::string("no virtual gamepad: ") + SDL_GetError();
        return;
    }
    settle(countFile);
    measure("pad at rest", countFile);
    std::atomic<bool> measured{false};
    std::thread noise([&] {
        for (int step = 0; !measured.load(); ++step) {
            const auto value = static_cast<Sint16>(step % 2 == 0 ? 300 : -300);
            for (const SDL_GamepadAxis axis : {SDL_GAMEPAD_AXIS_LEFTX, SDL_GAMEPAD_AXIS_LEFTY,
                                               SDL_GAMEPAD_AXIS_RIGHTX, SDL_GAMEPAD_AXIS_RIGHTY}) {
                pad.axis(axis, static_cast<Sint16>(axis % 2 == 0 ? value : -value));
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    measure("stick noise", countFile);
    measured = true;
    noise.join();
}

} // namespace

int main() {
    if (std::getenv("DISPLAY") == nullptr) {
        std::puts("window_pad_bench: no X display (run it through tests/window/headless.sh)");
        return 77;
    }
    const vlm::test::TempDir dir;
    std::string error;
    const std::atomic<bool> never{false};
    if (vlm::launcher::runProcess(
            {"sh", std::string(VLM_SOURCE_DIR) + "/sample/prepare.sh", pathUtf8(dir.path())}, {}, {}, never,
            error) != 0) {
        std::fprintf(stderr, "window_pad_bench: the sample was not prepared: %s\n", error.c_str());
        return 1;
    }
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    const fs::path countFile = dir / "frames";
    // Set before SDL starts its threads, and never put back.
    for (const auto& [name, value] :
         {std::pair{"HOME", dir / "home"}, std::pair{"XDG_DATA_HOME", dir / "data"},
          std::pair{"XDG_RUNTIME_DIR", dir / "runtime"}, std::pair{"VLM_SETTINGS_FILE", dir / "settings.ini"},
          std::pair{"VLM_FRAME_COUNT_FILE", countFile}}) {
        setenv(name, pathUtf8(value).c_str(), 1);
    }
    vlm::launcher::CommandLine line;
    line.repo = pathUtf8(dir / "source");
    line.disc = pathUtf8(dir / "disc.iso");
    line.workspace = pathUtf8(dir / "games");
    std::string failure;
    std::thread driver([&] {
        drive(countFile, failure);
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    });
    const int code = vlm::launcher::runWindow(line, std::nullopt, "");
    driver.join();
    if (!failure.empty()) {
        std::fprintf(stderr, "window_pad_bench: %s\n", failure.c_str());
        return 1;
    }
    return code;
}
