#pragma once
// What to offer when tools are missing, for each platform: the command to paste
// into a terminal, a hint, and an install the launcher can run itself. Pure
// builders, compiled everywhere so each platform's offer can be tested anywhere.

#include "launcher/toolchain/package_archive.h"
#include "launcher/toolchain/tool_report.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::launcher {

struct Payload;

// The Linux offer: a shell command line without any privilege prefix, and
// what it installs (no system for a distribution without a row).
struct LinuxInstall {
    std::string command;
    std::string hint;
    std::string note;
    OfferedPackages offered;
};

// The Windows offer.
struct WindowsInstall {
    std::string command;
    std::string hint;
    std::optional<InstallAction> install;
};

// Apple's Command Line Tools (opens Apple's installer).
InstallAction commandLineToolsInstall();

// The rest of the tools through Homebrew.
InstallAction homebrewInstall();

// `distribution` is searched for the distribution's name ("steamos", "debian", ...).
LinuxInstall linuxInstall(std::string_view distribution, bool compilerOnly);

// How the launcher runs a Linux offer with root rights: directly when it is root,
// through pkexec when that is available, otherwise not at all (the command is only
// offered for pasting). The command is always our own fixed text.
std::optional<InstallAction> linuxInstallAction(const LinuxInstall& offer, bool asRoot, bool pkexecFound);

// Where the build's tools and libraries come from, as the offers tell it.
enum class ToolSource : std::uint8_t {
    Checkout,    // the system gives every tool and library
    SystemTools, // a release brings the libraries and leaves its tools to the system
    Release,     // a release brings everything but the compiler
};

// A checkout without a payload; a release by whether it leaves tools to the system.
ToolSource toolSource(const Payload* payload);

WindowsInstall windowsInstall(bool buildToolsMissing, bool sdkMissing, ToolSource source);

// "10.0.22621.0\\\r\n" -> "10.0.22621.0".
std::string parseWindowsSdkVersion(std::string_view text);

// Asks the system's package manager which of the offered packages it cannot
// install; an empty answer when it cannot be asked.
using UnknownPackages = std::function<std::vector<std::string>(const OfferedPackages& offered)>;

// The offer without `unknown` packages, and a hint that says which tool the
// system cannot install ("SDL3 is not packaged for this system: ...").
LinuxInstall withoutUnknownPackages(LinuxInstall offer, const std::vector<std::string>& unknown);

// The offers: each fills `command`, `hint` and `install` of a report that is not ready.
void offerMacInstall(ToolReport& report, bool homebrewFound);
void offerLinuxInstall(ToolReport& report, std::string_view distribution, bool asRoot, bool pkexecFound,
                       const UnknownPackages& unknown = {});
void offerWindowsInstall(ToolReport& report, bool sdkMissing, ToolSource source);

} // namespace vlm::launcher
