// The tool check on Linux and the other Unix systems: the system's compiler,
// the window headers, and the distribution's package manager for what is missing.

#include "launcher/foundation/paths.h"
#include "launcher/toolchain/package_archive.h"
#include "launcher/toolchain/tool_check_platform.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vlm::launcher::platform_tools {

namespace fs = std::filesystem;

namespace {

std::optional<ToolCheck> windowHeadersCheck(const fs::path& includeDir) {
    const std::vector<std::string> headers = missingWindowHeaders(includeDir);
    if (headers.empty()) {
        return std::nullopt;
    }
    ToolCheck row{.name = kWindowHeadersName, .purpose = "Lets the game open its window"};
    row.problem = "Missing " + headers.front();
    if (headers.size() > 1) {
        row.problem += " and " + std::to_string(headers.size() - 1) + " more";
    }
    row.problem += ".";
    return row;
}

// The package manager is asked which packages its archive has, so the offer
// never names one it cannot install ("Unable to locate package").
std::vector<std::string> unknownToPackageManager(const OfferedPackages& offered,
                                                 const ChildEnvironment& environment) {
    std::string output;
    std::string error;
    const std::atomic<bool> stop{false};
    const int code = runProcess(
        packageQuery(offered), environment,
        [&output](const std::string& line) {
            output += line;
            output += '\n';
        },
        stop, error);
    return code < 0 ? std::vector<std::string>() : unknownPackages(offered, output, code);
}

} // namespace

ToolCheck compilerCheck(const ChildEnvironment& environment) {
    return probe(kCompilerName, kCompilerPurpose, {"c++", "--version"}, environment, {});
}

void addSystemChecks(ToolReport& report, const HostFiles& host) {
    if (auto headers = windowHeadersCheck(host.includeDir)) {
        report.checks.push_back(std::move(*headers));
    }
}

void offerInstall(ToolReport& report, const ChildEnvironment& environment, ToolSource /*source*/,
                  const HostFiles& host) {
    offerLinuxInstall(report, distributionName(host.osRelease), geteuid() == 0,
                      findOnSearchPath("pkexec", joinedPath(environment.paths)).has_value(),
                      [&environment](const OfferedPackages& offered) {
                          return unknownToPackageManager(offered, environment);
                      });
}

} // namespace vlm::launcher::platform_tools
