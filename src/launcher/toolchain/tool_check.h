#pragma once
// Finds the tools the build needs, with their versions, and asks the platform's
// install offer (install_offers.h) for what is missing. The window runs the
// check through ToolChecker (tool_checker.h).

#include "launcher/foundation/child_process.h"
#include "launcher/payload/payload.h"
#include "launcher/toolchain/tool_report.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::launcher {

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
