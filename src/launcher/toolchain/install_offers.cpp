#include "launcher/toolchain/install_offers.h"

#include "base/text.h"
#include "launcher/payload/payload.h"

#include <algorithm>
#include <utility>

namespace vlm::launcher {

namespace {

// CMake, Ninja, Python and pkg-config: the tools a Windows release leaves to
// the system, and a checkout needs too, with the `extra` packages after them.
std::string wingetTools(std::string_view extra = {}) {
    return "winget install Kitware.CMake Ninja-build.Ninja Python.Python.3.12 bloodrock.pkg-config-lite" +
           std::string(extra);
}

constexpr const char* kBuildToolsOverride =
    "--passive --wait --add Microsoft.VisualStudio.Workload.VCTools --includeRecommended";

InstallAction buildToolsInstall() {
    return {"Install the Build Tools",
            "Windows asks for permission, then downloads several gigabytes. Pressing it accepts Microsoft's "
            "license terms for the Build Tools.",
            {"winget", "install", "--id", "Microsoft.VisualStudio.2022.BuildTools", "-e",
             "--accept-package-agreements", "--accept-source-agreements", "--override", kBuildToolsOverride},
            false};
}

InstallAction windowsSdkInstall() {
    return {"Install the Windows SDK",
            "Windows asks for permission, then downloads the Windows SDK. Pressing it accepts Microsoft's "
            "license terms for the Windows SDK.",
            {"winget", "install", "--id", "Microsoft.WindowsSDK.10.0.22621", "-e",
             "--accept-package-agreements", "--accept-source-agreements"},
            false};
}

// An install's words as a person would type them; they are our own fixed words,
// so no quoting is needed.
std::string typed(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& word : argv) {
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

} // namespace

InstallAction commandLineToolsInstall() {
    return {"Install the Command Line Tools",
            "Apple's installer opens; accept it, and it downloads them in a few minutes.",
            {"xcode-select", "--install"},
            true};
}

InstallAction homebrewInstall() {
    return {"Install with Homebrew",
            "Homebrew installs them; it takes a while.",
            {"brew", "install", "cmake", "ninja", "pkgconf", "sdl3", "ffmpeg", "llvm", "python"},
            false};
}

LinuxInstall linuxInstall(std::string_view distribution, bool compilerOnly) {
    const PackageSystem* system = packageSystem(distribution);
    if (system == nullptr) {
        return {"",
                "Install the tools above with your distribution's package manager, then check again.",
                kPackagesNote,
                {}};
    }
    OfferedPackages offered{system, wordsOf(compilerOnly ? system->compiler : system->tools)};
    for (const std::string_view more : {system->window, compilerOnly ? std::string_view() : system->after}) {
        const std::vector<std::string> words = wordsOf(more);
        offered.packages.insert(offered.packages.end(), words.begin(), words.end());
    }
    std::string command = installCommand(offered);
    return {std::move(command), system->hint, system->note, std::move(offered)};
}

LinuxInstall withoutUnknownPackages(LinuxInstall offer, const std::vector<std::string>& unknown) {
    if (unknown.empty() || offer.offered.system == nullptr) {
        return offer;
    }
    std::string left;
    for (const std::string& unknownPackage : unknown) {
        std::erase(offer.offered.packages, unknownPackage);
        left += (left.empty() ? "" : ", ") + unknownPackage;
    }
    offer.command = installCommand(offer.offered);
    const std::string_view sdlPackage = offer.offered.system->sdl;
    const bool sdl = std::any_of(unknown.begin(), unknown.end(),
                                 [sdlPackage](const std::string& package) { return package == sdlPackage; });
    offer.hint = sdl ? "SDL3 is not packaged for this system: its package archive has no " + left +
                           ". Install SDL 3.2 or newer from its source (or a newer release of your "
                           "distribution), then check again; the command below brings the rest."
                     : "This system's package archive has no " + left +
                           ". The command below brings the rest; install those yourself.";
    return offer;
}

std::optional<InstallAction> linuxInstallAction(const LinuxInstall& offer, bool asRoot, bool pkexecFound) {
    if (offer.command.empty() || (!asRoot && !pkexecFound)) {
        return std::nullopt;
    }
    InstallAction action{"Install the packages", offer.note, {}, false};
    // The shell by its full path: under pkexec it runs as root, so no search
    // directory of the user's may stand in for it.
    if (!asRoot) {
        action.argv.push_back("pkexec");
    }
    action.argv.insert(action.argv.end(), {"/bin/sh", "-c", offer.command});
    return action;
}

ToolSource toolSource(const Payload* payload) {
    if (payload == nullptr) {
        return ToolSource::Checkout;
    }
    return payload->systemTools.empty() ? ToolSource::Release : ToolSource::SystemTools;
}

WindowsInstall windowsInstall(bool buildToolsMissing, bool sdkMissing, ToolSource source) {
    const bool releaseMode = source == ToolSource::Release;
    // A release brings SDL3 and FFmpeg itself; a checkout takes them from vcpkg.
    const std::string libraries = source == ToolSource::Checkout
                                      ? " SDL3 and FFmpeg come from vcpkg; see the wiki's Building page."
                                      : "";
    if (buildToolsMissing && releaseMode) {
        return {"winget install --id Microsoft.VisualStudio.2022.BuildTools -e --override \"" +
                    std::string(kBuildToolsOverride) + "\"",
                "The compiler and Windows SDK come with Microsoft's Visual Studio Build Tools.",
                buildToolsInstall()};
    }
    if (buildToolsMissing) {
        return {wingetTools(" Microsoft.VisualStudio.2022.BuildTools"),
                "Paste this into a terminal. In the Visual Studio installer that follows, pick \"Desktop "
                "development with C++\" (with a Windows 10 or 11 SDK)." +
                    libraries,
                buildToolsInstall()};
    }
    if (!sdkMissing) {
        return {wingetTools(), "Paste this into a terminal." + libraries, std::nullopt};
    }
    if (releaseMode) {
        return {
            "winget install --id Microsoft.WindowsSDK.10.0.22621 -e",
            "Visual Studio has no Windows SDK. Install it here, or add a Windows 10 or 11 SDK in the Visual "
            "Studio Installer (Modify, then Individual components).",
            windowsSdkInstall()};
    }
    return {wingetTools(" Microsoft.WindowsSDK.10.0.22621"),
            "Visual Studio has no Windows SDK. Install it here, or add a Windows 10 or 11 SDK in the Visual "
            "Studio Installer." +
                libraries,
            windowsSdkInstall()};
}

std::string parseWindowsSdkVersion(std::string_view text) {
    std::string_view rest = base::trim(text);
    while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) {
        rest.remove_suffix(1);
    }
    return std::string(base::trim(rest));
}

void offerMacInstall(ToolReport& report, bool homebrewFound) {
    if (report.checks.empty() || !report.checks.front().passes()) {
        report.install = commandLineToolsInstall();
        report.command = typed(report.install->argv);
        report.hint = "The compiler comes with Apple's Command Line Tools.";
    } else if (homebrewFound) {
        report.install = homebrewInstall();
        report.command = typed(report.install->argv);
        report.hint = "Homebrew can install the rest.";
    } else {
        report.hint = "Install Homebrew from https://brew.sh, then come back and check again.";
    }
}

void offerLinuxInstall(ToolReport& report, std::string_view distribution, bool asRoot, bool pkexecFound,
                       const UnknownPackages& unknown) {
    // Every command brings the window headers, so the compiler alone is enough
    // when nothing else that the build needs is missing.
    const bool compilerOnly =
        std::all_of(report.checks.begin(), report.checks.end(), [&report](const ToolCheck& check) {
            return &check == &report.checks.front() || check.name == kWindowHeadersName || check.optional ||
                   check.passes();
        });
    LinuxInstall offer = linuxInstall(distribution, compilerOnly);
    if (unknown && offer.offered.system != nullptr && !offer.offered.packages.empty()) {
        const std::vector<std::string> lacking = unknown(offer.offered);
        offer = withoutUnknownPackages(std::move(offer), lacking);
    }
    report.command = offer.command;
    report.hint = offer.hint;
    report.install = linuxInstallAction(offer, asRoot, pkexecFound);
}

void offerWindowsInstall(ToolReport& report, bool sdkMissing, ToolSource source) {
    const bool buildToolsMissing = report.checks.empty() || !report.checks.front().passes();
    WindowsInstall offer = windowsInstall(buildToolsMissing, sdkMissing, source);
    report.command = std::move(offer.command);
    report.hint = std::move(offer.hint);
    report.install = std::move(offer.install);
}

} // namespace vlm::launcher
