#include "launcher/toolchain/tool_check.h"

#include "base/text.h"
#include "launcher/foundation/child_process.h"
#include "launcher/foundation/compiler_cache.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/homebrew.h"
#include "launcher/foundation/paths.h"
#include "launcher/toolchain/install_offers.h"
#include "launcher/toolchain/tool_check_platform.h"

#include <algorithm>
#include <fstream>
#include <limits>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

// A tool that checkout mode asks the system for.
struct CheckoutTool {
    const char* name;
    const char* purpose;
    std::vector<std::string> command;
    Version minimum;
    bool optional;
};

const CheckoutTool kCheckoutTools[] = {
    {"CMake", "Configures the build", {"cmake", "--version"}, {3, 24}, false},
    {"Ninja", "Runs the build", {"ninja", "--version"}, {}, false},
    {"Python", "Translates the game code", {"python3", "--version"}, {3, 10}, false},
    {"pkg-config", "Finds SDL3 and FFmpeg", {"pkg-config", "--version"}, {}, false},
    {"SDL3",
     "Window, graphics, sound and controllers",
     {"pkg-config", "--modversion", "sdl3"},
     {3, 2},
     false},
    {"FFmpeg",
     "Plays the movies; without it they show garbage",
     {"pkg-config", "--modversion", "libavcodec"},
     {},
     true},
    {"LLVM", "Archives the compiled game faster", {"llvm-ar", "--version"}, {}, true},
};

constexpr const char* kWindowHeaders[] = {
    "X11/X.h",
    "X11/Xmd.h",
    "X11/keysym.h",
    "X11/extensions/XKB.h",
    "X11/Xlib.h",
    "X11/Xatom.h",
    "X11/Xresource.h",
    "X11/cursorfont.h",
    "X11/XKBlib.h",
    "X11/extensions/shape.h",
    "X11/extensions/Xrender.h",
    "X11/extensions/Xfixes.h",
    "X11/extensions/Xrandr.h",
    "X11/extensions/Xinerama.h",
    "X11/Xcursor/Xcursor.h",
    "X11/extensions/XInput2.h",
    "GL/gl.h",
};

constexpr const char* kSourceTreeParts[] = {
    "thirdparty/PS2Recomp/CMakeLists.txt",
    "thirdparty/imgui/imgui.cpp",
    "thirdparty/simde/simde",
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string versionText(const Version& version) {
    std::string text;
    for (const std::uint64_t number : version) {
        text += (text.empty() ? "" : ".") + std::to_string(number);
    }
    return text;
}

// The row of kCheckoutTools for a tool a release names; its pkgconf stands in for pkg-config.
const CheckoutTool* checkoutTool(std::string_view releaseName) {
    const std::string_view tableName =
        releaseName == "pkgconf" ? std::string_view("pkg-config") : releaseName;
    for (const CheckoutTool& tool : kCheckoutTools) {
        if (tool.name == tableName) {
            return &tool;
        }
    }
    return nullptr;
}

ToolCheck checkoutProbe(const CheckoutTool& tool, const ChildEnvironment& environment) {
    ChildEnvironment probed = environment;
    if (std::string_view(tool.name) == "LLVM") {
        // Homebrew keeps its LLVM out of the search path.
        for (const std::string& folder : homebrewLlvmFolders()) {
            probed.paths.push_back(folder);
        }
    }
    ToolCheck row = probe(tool.name, tool.purpose, tool.command, probed, tool.minimum);
    row.optional = tool.optional;
    return row;
}

} // namespace

Version parseVersion(std::string_view text) {
    Version version;
    std::size_t i = 0;
    while (i < text.size() && !isDigit(text[i])) {
        ++i;
    }
    while (i < text.size()) {
        // Saturate rather than overflow on absurdly long digit runs.
        std::uint64_t number = 0;
        constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
        for (; i < text.size() && isDigit(text[i]); ++i) {
            const auto digit = static_cast<std::uint64_t>(text[i] - '0');
            number = number > (kMost - digit) / 10 ? kMost : number * 10 + digit;
        }
        version.push_back(number);
        if (i + 1 >= text.size() || text[i] != '.' || !isDigit(text[i + 1])) {
            break;
        }
        ++i;
    }
    return version;
}

bool versionAtLeast(const Version& version, const Version& minimum) {
    for (std::size_t i = 0; i < minimum.size(); ++i) {
        const std::uint64_t number = i < version.size() ? version[i] : 0;
        if (number != minimum[i]) {
            return number > minimum[i];
        }
    }
    return true;
}

ToolCheck probe(const std::string& name, const std::string& purpose, const std::vector<std::string>& command,
                const ChildEnvironment& environment, const Version& minimum) {
    ToolCheck row{.name = name, .purpose = purpose};
    const std::string line = probeOutput(command, environment);
    if (line.empty()) {
        return row;
    }
    row.found = true;
    const Version version = parseVersion(line);
    row.version = version.empty() ? line : versionText(version);
    if (!versionAtLeast(version, minimum)) {
        row.problem = "Version " + versionText(minimum) + " or newer is needed.";
    }
    return row;
}

ToolCheck includedTool(const std::string& name, const std::string& version) {
    ToolCheck row{.name = name, .found = true, .version = version, .included = true};
    if (name == "FFmpeg") {
        row.purpose = "Plays the movies";
        return row;
    }
    if (const CheckoutTool* tool = checkoutTool(name)) {
        row.purpose = tool->purpose;
    }
    return row;
}

std::vector<std::string> missingWindowHeaders(const fs::path& includeDir) {
    std::vector<std::string> headers;
    for (const char* header : kWindowHeaders) {
        if (!pathExists(includeDir / header)) {
            headers.emplace_back(header);
        }
    }
    return headers;
}

std::optional<ToolCheck> sourceTreeCheck(const fs::path& sourceRoot) {
    for (const char* part : kSourceTreeParts) {
        if (!pathExists(sourceRoot / part)) {
            return ToolCheck{.name = "Source tree",
                             .purpose = "Velmora's own parts",
                             .found = true,
                             .version = "incomplete",
                             .problem = std::string("Missing ") + part +
                                        ": download the full release, or run git submodule update --init "
                                        "--recursive."};
        }
    }
    return std::nullopt;
}

std::string distributionName(const fs::path& osRelease) {
    std::ifstream in(osRelease);
    std::string id;
    std::string like;
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string_view value = base::trim(std::string_view(line).substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        const std::string_view key = std::string_view(line).substr(0, equals);
        if (key == "ID") {
            id = value;
        } else if (key == "ID_LIKE") {
            like = value;
        }
    }
    return id.empty() || like.empty() ? id + like : id + " " + like;
}

namespace {

// Shown only when there is one, so without a cache the page stays as it was.
ToolCheck compilerCacheCheck(const fs::path& cache, const ChildEnvironment& environment) {
    ToolCheck row =
        probe("Compiler cache", "In use: a rebuild reuses what " + pathUtf8(cache.stem()) + " kept",
              {pathUtf8(cache), "--version"}, environment, {});
    row.optional = true;
    return row;
}

} // namespace

ToolReport checkTools(const ChildEnvironment& environment, const Payload* payload, const HostFiles& host) {
    ToolReport report;
    report.checks.push_back(platform_tools::compilerCheck(environment));
    platform_tools::addSystemChecks(report, host);
    if (payload != nullptr) {
        for (const auto& [name, version] : payload->versions) {
            report.checks.push_back(includedTool(name, version));
        }
        for (const std::string& name : payload->systemTools) {
            if (const CheckoutTool* tool = checkoutTool(name)) {
                report.checks.push_back(checkoutProbe(*tool, environment));
            }
        }
    } else {
        for (const CheckoutTool& tool : kCheckoutTools) {
            report.checks.push_back(checkoutProbe(tool, environment));
        }
    }
    if (const auto cache = findCompilerCache(environment)) {
        report.checks.push_back(compilerCacheCheck(*cache, environment));
    }
    if (!report.ready()) {
        // A release that leaves tools to the system is offered them as a checkout is.
        platform_tools::offerInstall(report, environment, toolSource(payload), host);
    }
    return report;
}

} // namespace vlm::launcher
