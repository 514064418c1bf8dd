#pragma once
// The tool check on a thread of its own, since every probe is a child process.

#include "launcher/toolchain/tool_check.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vlm::launcher {

// Runs tool checks on its own thread, one at a time, and keeps the latest report.
// Its members are called from one thread (the window's); the destructor joins.
class ToolChecker {
public:
    explicit ToolChecker(HostFiles host = {});
    ~ToolChecker();
    ToolChecker(const ToolChecker&) = delete;
    ToolChecker& operator=(const ToolChecker&) = delete;

    // Starts a check unless one is under way (the request is then dropped);
    // returns whether it started. The tree below `sourceRoot` is checked too.
    bool checkToolsAsync(const ChildEnvironment& environment, const Payload* payload,
                         const std::filesystem::path& sourceRoot);

    // Called on the check's thread once its report is out; set it before the first check.
    void setWakeUp(std::function<void()> wake) { wakeUp = std::move(wake); }

    bool running() const { return toolCheckRunning; }
    std::optional<ToolReport> report() const;

    // Waits for a check under way to publish its report.
    void wait();

    // Waits for a check under way, then keeps `report` as the latest, as if a
    // check had made it: the preview states show canned reports this way.
    void publish(ToolReport report);

private:
    HostFiles host;
    std::function<void()> wakeUp;
    std::atomic<bool> toolCheckRunning{false};
    std::thread toolThread;
    mutable std::mutex toolMutex;
    std::optional<ToolReport> toolReport;
};

} // namespace vlm::launcher
