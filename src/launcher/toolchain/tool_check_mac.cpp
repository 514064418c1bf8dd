// The tool check on macOS: the compiler comes with Apple's Command Line Tools, the rest from Homebrew.

#include "launcher/toolchain/tool_check_platform.h"

namespace vlm::launcher::platform_tools {

ToolCheck compilerCheck(const ChildEnvironment& environment) {
    // Without the Command Line Tools, c++ is only a stub that offers to install them.
    if (probeOutput({"xcode-select", "-p"}, environment).empty()) {
        return {.name = kCompilerName, .purpose = kCompilerPurpose};
    }
    return probe(kCompilerName, kCompilerPurpose, {"c++", "--version"}, environment, {});
}

void addSystemChecks(ToolReport& /*report*/, const HostFiles& /*host*/) {}

void offerInstall(ToolReport& report, const ChildEnvironment& environment, ToolSource /*source*/,
                  const HostFiles& /*host*/) {
    const bool askHomebrew = report.checks.front().passes();
    offerMacInstall(report, askHomebrew && !probeOutput({"brew", "--version"}, environment).empty());
}

} // namespace vlm::launcher::platform_tools
