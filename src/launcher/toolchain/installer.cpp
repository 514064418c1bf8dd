#include "launcher/toolchain/installer.h"

#include "base/text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"

#include <SDL3/SDL_thread.h>
#include <chrono>
#include <thread>
#include <utility>

namespace vlm::launcher {

namespace {

std::string failureMessage(int code, const std::string& lastLine, const std::filesystem::path& logFile) {
    std::string message = "The installer stopped with code " + std::to_string(code);
    if (!lastLine.empty()) {
        message += ": " + lastLine;
    }
    return message + ". All it wrote is in " + base::shownPath(logFile) + ".";
}

void wake(const InstallState& state) {
    if (state.wakeUp) {
        state.wakeUp();
    }
}

void watchInstaller(const std::shared_ptr<InstallState>& state, const InstallAction& action,
                    const ChildEnvironment& environment, const std::filesystem::path& logFile) {
    const auto keepLine = [&state](const std::string& line) {
        std::string shown = shortLine(line);
        {
            std::lock_guard lock(state->mutex);
            state->lastLine = std::move(shown);
        }
        wake(*state);
    };
    std::string error;
    const int code = runProcessToFile(action.argv, environment, logFile, keepLine, state->stop, error);
    if (code != 0 && !action.waitsForInstaller) {
        std::lock_guard lock(state->mutex);
        state->message = error.empty() ? failureMessage(code, state->lastLine, logFile) : error;
    }
    // The window reads `waiting` once it sees `finished`, so the order matters.
    state->waiting = code == 0 && action.waitsForInstaller;
    state->running = false;
    state->finished = true;
    wake(*state);
    // SDL keeps per-thread data for threads it did not start until asked to free it.
    SDL_CleanupTLS();
}

} // namespace

Installer::Installer(std::filesystem::path logFile) : logFile(std::move(logFile)) {}

Installer::~Installer() {
    install->stop = true;
    for (int i = 0; i < 200 && install->running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool Installer::runInstall(const InstallAction& action, const ChildEnvironment& environment) {
    if (install->running.exchange(true)) {
        return false;
    }
    {
        std::lock_guard lock(install->mutex);
        install->lastLine.clear();
        install->message.clear();
    }
    install->finished = false;
    std::thread(watchInstaller, install, action, environment, logFile).detach();
    return true;
}

} // namespace vlm::launcher
