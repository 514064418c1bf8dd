#include "launcher/toolchain/tool_checker.h"

#include <SDL3/SDL_thread.h>
#include <utility>

namespace vlm::launcher {

namespace fs = std::filesystem;

ToolChecker::ToolChecker(HostFiles host) : host(std::move(host)) {}

ToolChecker::~ToolChecker() {
    wait();
}

bool ToolChecker::checkToolsAsync(const ChildEnvironment& environment, const Payload* payload,
                                  const fs::path& sourceRoot) {
    if (toolCheckRunning.exchange(true)) {
        return false;
    }
    wait();
    // The thread keeps its own copies, so nothing it reads can go away under it.
    std::optional<Payload> ownPayload;
    if (payload != nullptr) {
        ownPayload = *payload;
    }
    toolThread = std::thread([this, environment, ownPayload = std::move(ownPayload), sourceRoot] {
        ToolReport report = checkTools(environment, ownPayload ? &*ownPayload : nullptr, host);
        if (auto tree = sourceTreeCheck(sourceRoot)) {
            report.checks.push_back(std::move(*tree));
        }
        {
            std::lock_guard lock(toolMutex);
            toolReport = std::move(report);
            toolCheckRunning = false;
        }
        if (wakeUp) {
            wakeUp();
        }
        // SDL keeps per-thread data for threads it did not start until asked to free it.
        SDL_CleanupTLS();
    });
    return true;
}

std::optional<ToolReport> ToolChecker::report() const {
    std::lock_guard lock(toolMutex);
    return toolReport;
}

void ToolChecker::publish(ToolReport report) {
    wait();
    std::lock_guard lock(toolMutex);
    toolReport = std::move(report);
    toolCheckRunning = false;
}

void ToolChecker::wait() {
    if (toolThread.joinable()) {
        toolThread.join();
    }
}

} // namespace vlm::launcher
