#pragma once
// Finds the tools the build needs, with their versions, and chooses what to offer
// when something is missing. The window runs the check on a thread of its own
// through ToolChecker, because every probe is a child process.

#include "launcher/child_process.h"
#include "launcher/install_action.h"
#include "launcher/payload.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vlm::launcher {

// One row of the report.
struct ToolCheck {
    // Every member has an initializer, so rows can name only the fields they set.
    std::string name{};
    std::string purpose{};
    bool found = false;
    std::string version{}; // digits and dots, or the whole answer line when it holds none
    std::string problem{}; // why the tool is not good enough; empty when it is
    bool optional = false;
    bool included = false; // the release brings it
};

// The result of one check, with the offer for what is missing.
struct ToolReport {
    std::vector<ToolCheck> checks;
    std::string command; // to paste into a terminal; empty if none is offered
    std::string hint;
    std::optional<InstallAction> install;

    // Every row that is not optional is found and has no problem.
    bool ready() const;
};

// "3.31.6" -> 3, 31, 6.
using Version = std::vector<std::uint64_t>;

// System files the Linux check reads; tests give their own.
struct HostFiles {
    std::filesystem::path osRelease = "/etc/os-release";
    std::filesystem::path includeDir = "/usr/include";
};

Version parseVersion(std::string_view text);
bool versionAtLeast(const Version& version, const Version& minimum);

// Runs `command` and reads the tool's version from its first output line.
ToolCheck probe(const std::string& name, const std::string& purpose, const std::vector<std::string>& command,
                const ChildEnvironment& environment, const Version& minimum);

// A row for a tool the release brings, from the payload's `versions`.
ToolCheck includedTool(const std::string& name, const std::string& version);

// The window-system headers missing below `includeDir`, as relative paths.
std::vector<std::string> missingWindowHeaders(const std::filesystem::path& includeDir);

// The "Source tree" row when a part of the tree below `sourceRoot` is missing.
std::optional<ToolCheck> sourceTreeCheck(const std::filesystem::path& sourceRoot);

// The distribution named by an os-release file: ID and ID_LIKE joined by a space.
std::string distributionName(const std::filesystem::path& osRelease);

// The offers: each fills `command`, `hint` and `install` of a report that is not ready.
void offerMacInstall(ToolReport& report, bool homebrewFound);
void offerLinuxInstall(ToolReport& report, std::string_view distribution, bool asRoot, bool pkexecFound);
void offerWindowsInstall(ToolReport& report, bool sdkMissing, bool releaseMode);

// Blocking: runs every probe in turn. `payload` is null in checkout mode.
ToolReport checkTools(const ChildEnvironment& environment, const Payload* payload,
                      const HostFiles& host = {});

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

    bool running() const { return toolCheckRunning; }
    std::optional<ToolReport> report() const;

    // Waits for a check under way to publish its report.
    void wait();

    // Waits for a check under way, then keeps `report` as the latest, as if a
    // check had made it: the preview states show canned reports this way.
    void publish(ToolReport report);

private:
    HostFiles host;
    std::atomic<bool> toolCheckRunning{false};
    std::thread toolThread;
    mutable std::mutex toolMutex;
    std::optional<ToolReport> toolReport;
};

} // namespace vlm::launcher
