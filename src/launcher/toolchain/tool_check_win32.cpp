// The tool check on Windows: the compiler is Visual Studio's Build Tools, found
// by vswhere, and a Windows SDK must be beside it.

#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/toolchain/tool_check_platform.h"

#include <SDL3/SDL_stdinc.h>
#include <filesystem>
#include <string>
#include <system_error>

namespace vlm::launcher::platform_tools {

namespace fs = std::filesystem;

namespace {

std::string programFilesX86() {
    const char* folder = SDL_getenv("ProgramFiles(x86)");
    return folder != nullptr ? folder : "C:\\Program Files (x86)";
}

// Every installed Windows 10 or 11 SDK has a folder of headers named after its version.
bool windowsSdkMissing() {
    std::error_code error;
    const fs::path include = utf8Path(programFilesX86()) / "Windows Kits" / "10" / "Include";
    for (fs::directory_iterator it(include, error), end; !error && it != end; it.increment(error)) {
        if (!!pathExists(it->path() / "um" / "Windows.h")) {
            return false;
        }
    }
    return true;
}

} // namespace

// The Build Tools' C++ workload, as the Visual Studio installer knows it.
ToolCheck compilerCheck(const ChildEnvironment& environment) {
    const std::string vswhere = programFilesX86() + "\\Microsoft Visual Studio\\Installer\\vswhere.exe";
    return probe(kCompilerName, kCompilerPurpose,
                 {vswhere, "-latest", "-products", "*", "-requires",
                  "Microsoft.VisualStudio.Component.VC.Tools.x86.x64", "-property",
                  "catalog_productDisplayVersion"},
                 environment, {});
}

void addSystemChecks(ToolReport& /*report*/, const HostFiles& /*host*/) {}

void offerInstall(ToolReport& report, const ChildEnvironment& /*environment*/, ToolSource source,
                  const HostFiles& /*host*/) {
    offerWindowsInstall(report, windowsSdkMissing(), source);
}

} // namespace vlm::launcher::platform_tools
