// Any first line of a tool's output: the version read from it, written out
// with dots, reads back the same and is at least itself. Any registry value of
// the Windows SDK's version: what is kept is part of the text with no blanks at
// its ends, and a trailing separator only where blanks followed it. Any answer
// of a package manager: what it lacks is some of the offered packages, never all.

#include "base/text.h"
#include "fuzz_support.h"
#include "launcher/toolchain/install_offers.h"
#include "launcher/toolchain/tool_check.h"

#include <algorithm>

using namespace vlm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    const launcher::Version version = launcher::parseVersion(text);
    std::string written;
    for (const std::uint64_t number : version) {
        written += (written.empty() ? "" : ".") + std::to_string(number);
    }
    fuzz::check(launcher::parseVersion(written) == version);
    fuzz::check(launcher::versionAtLeast(version, version));

    // The trimmed text is the version and then separators (and blanks after them).
    const std::string sdk = launcher::parseWindowsSdkVersion(text);
    const std::string_view trimmed = base::trim(text);
    fuzz::check(trimmed.starts_with(sdk));
    const std::string_view dropped = trimmed.substr(sdk.size());
    fuzz::check(dropped.find_first_not_of(" \t\r\n\\/") == std::string_view::npos);
    if (!sdk.empty()) {
        fuzz::check(sdk.back() != ' ' && sdk.back() != '\t' && sdk.back() != '\r' && sdk.back() != '\n');
        if (sdk.back() == '\\' || sdk.back() == '/') {
            fuzz::check(dropped.find_first_of(" \t\r\n") != std::string_view::npos);
        }
    }

    const std::vector<std::string> offered = {"g++", "libsdl3-dev", "sdl3"};
    for (const launcher::PackageSystem& system : launcher::kPackageSystems) {
        for (const int exitCode : {0, 1}) {
            const std::vector<std::string> unknown =
                launcher::unknownPackages({&system, offered}, text, exitCode);
            fuzz::check(unknown.size() < offered.size());
            for (const std::string& package : unknown) {
                fuzz::check(std::find(offered.begin(), offered.end(), package) != offered.end());
            }
        }
    }
    return 0;
}
