#pragma once
// What a tool check does differently on each platform, one file each
// (tool_check_linux.cpp, tool_check_mac.cpp, tool_check_win32.cpp, chosen by CMake).

#include "launcher/foundation/child_process.h"
#include "launcher/toolchain/install_offers.h"
#include "launcher/toolchain/tool_check.h"

namespace vlm::launcher::platform_tools {

inline constexpr const char* kCompilerName = "C++ compiler";
inline constexpr const char* kCompilerPurpose = "Compiles the game";

// The compiler's row, found the platform's way.
ToolCheck compilerCheck(const ChildEnvironment& environment);
// The rows only this platform has (the window headers on Linux).
void addSystemChecks(ToolReport& report, const HostFiles& host);
// The platform's offer for what is missing.
void offerInstall(ToolReport& report, const ChildEnvironment& environment, ToolSource source,
                  const HostFiles& host);

} // namespace vlm::launcher::platform_tools
