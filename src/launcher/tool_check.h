#pragma once
// Finds the tools the build needs, with their versions, and asks the platform's
// install offer (install_offers.h) for what is missing. The window runs the
// check through ToolChecker (tool_checker.h).

#include "launcher/child_process.h"
#include "launcher/install_offers.h"
#include "launcher/payload.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

    // Found, and good enough.
    bool passes() const { return found && problem.empty(); }
};

// The name of the Linux row for the window system's headers.
inline constexpr const char* kWindowHeadersName = "Window headers";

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

// Blocking: runs every probe in turn. `payload` is null in checkout mode.
ToolReport checkTools(const ChildEnvironment& environment, const Payload* payload,
                      const HostFiles& host = {});

} // namespace vlm::launcher
