#include "launcher/toolchain/install_offers.h"
#include "launcher/toolchain/tool_check.h"

#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace vlm::launcher {
namespace {

// The words of a command line.
std::set<std::string> wordSet(const std::string& command) {
    std::istringstream in(command);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

bool hasWord(const std::string& command, const std::string& word) {
    return wordSet(command).contains(word);
}

TEST(LinuxInstall, FirstMatchingDistributionWins) {
    struct Case {
        const char* distribution;
        const char* start;    // the package manager's call
        const char* compiler; // its C++ compiler package
        const char* x11;      // and one of its window-header packages
    };
    const Case cases[] = {
        {"steamos arch", "steamos-devmode enable --no-prompt && pacman -S --noconfirm ", "gcc", "libx11"},
        {"ubuntu", "apt-get update && apt-get install -y ", "g++", "libx11-dev"},
        {"linuxmint ubuntu debian", "apt-get update && apt-get install -y ", "g++", "libx11-dev"},
        {"fedora", "dnf install -y ", "gcc-c++", "libX11-devel"},
        {"rocky rhel centos", "dnf install -y ", "gcc-c++", "libX11-devel"},
        {"arch", "pacman -S --needed --noconfirm ", "gcc", "libx11"},
        {"manjaro arch", "pacman -S --needed --noconfirm ", "gcc", "libx11"},
        {"opensuse-tumbleweed suse opensuse", "zypper --non-interactive install ", "gcc-c++", "libX11-devel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distribution);
        const LinuxInstall full = linuxInstall(c.distribution, false);
        const LinuxInstall compiler = linuxInstall(c.distribution, true);
        EXPECT_TRUE(full.command.starts_with(c.start)) << full.command;
        EXPECT_TRUE(compiler.command.starts_with(c.start)) << compiler.command;
        // The compiler-only offer is part of the full one, and both bring the window headers.
        const std::set<std::string> fullWords = wordSet(full.command);
        for (const std::string& word : wordSet(compiler.command)) {
            EXPECT_TRUE(fullWords.contains(word)) << word;
        }
        EXPECT_GT(fullWords.size(), wordSet(compiler.command).size());
        for (const LinuxInstall* offer : {&full, &compiler}) {
            EXPECT_TRUE(hasWord(offer->command, c.compiler)) << offer->command;
            EXPECT_TRUE(hasWord(offer->command, c.x11)) << offer->command;
        }
        EXPECT_TRUE(hasWord(full.command, "cmake")) << full.command;
        EXPECT_FALSE(hasWord(compiler.command, "cmake")) << compiler.command;
        if (std::string_view(c.distribution).starts_with("steamos")) {
            EXPECT_TRUE(full.hint.starts_with("SteamOS comes without a compiler"));
            EXPECT_TRUE(full.note.starts_with("SteamOS asks for your password"));
        } else {
            EXPECT_EQ(full.hint, "Your distribution's packages provide them.");
            EXPECT_EQ(full.note, "Your system asks for your password, then installs them.");
        }
    }
    // Unknown systems get no command; the names are compared case-sensitively.
    for (const char* unknown : {"gentoo", "", "Debian"}) {
        const LinuxInstall offer = linuxInstall(unknown, false);
        EXPECT_EQ(offer.command, "") << unknown;
        EXPECT_EQ(offer.hint,
                  "Install the tools above with your distribution's package manager, then check again.");
    }
}

TEST(LinuxInstall, ActionNeedsRootOrPkexec) {
    const LinuxInstall offer = linuxInstall("debian", true);
    struct Case {
        bool asRoot;
        bool pkexecFound;
        std::vector<std::string> argv; // empty: no action
    };
    const Case cases[] = {
        {true, false, {"/bin/sh", "-c", offer.command}},
        {true, true, {"/bin/sh", "-c", offer.command}},
        {false, true, {"pkexec", "/bin/sh", "-c", offer.command}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        const auto action = linuxInstallAction(offer, c.asRoot, c.pkexecFound);
        ASSERT_EQ(action.has_value(), !c.argv.empty()) << c.asRoot << c.pkexecFound;
        if (action) {
            EXPECT_EQ(action->argv, c.argv);
            EXPECT_EQ(action->note, offer.note);
            EXPECT_FALSE(action->waitsForInstaller);
        }
    }
    EXPECT_FALSE(linuxInstallAction(linuxInstall("gentoo", false), true, true));
}

TEST(WindowsInstall, FiveCases) {
    struct Case {
        bool buildToolsMissing, sdkMissing;
        ToolSource source;
        const char* command;
        const char* hintStart;
        const char* label; // empty: no action
        std::size_t arguments;
    };
    const Case cases[] = {
        {true, true, ToolSource::Release,
         R"(winget install --id Microsoft.VisualStudio.2022.BuildTools -e --override "--passive --wait --add Microsoft.VisualStudio.Workload.VCTools --includeRecommended")",
         "The compiler and Windows SDK come with", "Install the Build Tools", 9},
        {true, false, ToolSource::Checkout,
         "winget install Kitware.CMake Ninja-build.Ninja Python.Python.3.12 bloodrock.pkg-config-lite "
         "Microsoft.VisualStudio.2022.BuildTools",
         R"(Paste this into a terminal. In the Visual Studio installer that follows, pick "Desktop development with C++" (with a Windows 10 or 11 SDK). SDL3 and FFmpeg come from vcpkg; see the wiki's Building page.)",
         "Install the Build Tools", 9},
        {false, false, ToolSource::Checkout,
         "winget install Kitware.CMake Ninja-build.Ninja Python.Python.3.12 bloodrock.pkg-config-lite",
         "Paste this into a terminal. SDL3 and FFmpeg come from vcpkg", "", 0},
        {false, true, ToolSource::Release, "winget install --id Microsoft.WindowsSDK.10.0.22621 -e",
         "Visual Studio has no Windows SDK. Install it here, or add a Windows 10 or 11 SDK in the Visual "
         "Studio "
         "Installer (Modify",
         "Install the Windows SDK", 7},
        {false, true, ToolSource::Checkout,
         "winget install Kitware.CMake Ninja-build.Ninja Python.Python.3.12 bloodrock.pkg-config-lite "
         "Microsoft.WindowsSDK.10.0.22621",
         "Visual Studio has no Windows SDK. Install it here, or add a Windows 10 or 11 SDK in the Visual "
         "Studio "
         "Installer. SDL3",
         "Install the Windows SDK", 7},
    };
    for (const Case& c : cases) {
        const WindowsInstall offer = windowsInstall(c.buildToolsMissing, c.sdkMissing, c.source);
        SCOPED_TRACE(c.command);
        EXPECT_EQ(offer.command, c.command);
        EXPECT_EQ(offer.hint.rfind(c.hintStart, 0), 0u) << offer.hint;
        ASSERT_EQ(offer.install.has_value(), *c.label != '\0');
        if (offer.install) {
            EXPECT_EQ(offer.install->label, c.label);
            ASSERT_EQ(offer.install->argv.size(), c.arguments);
            EXPECT_EQ(offer.install->argv[0], "winget");
            EXPECT_EQ(offer.install->argv[6], "--accept-source-agreements");
        }
    }
    // A release brings SDL3 and FFmpeg: it sends no one to vcpkg for them, and
    // one that leaves its tools to the system offers them as a checkout does.
    for (const bool sdkMissing : {false, true}) {
        for (const bool buildToolsMissing : {false, true}) {
            for (const ToolSource release : {ToolSource::SystemTools, ToolSource::Release}) {
                EXPECT_EQ(windowsInstall(buildToolsMissing, sdkMissing, release).hint.find("vcpkg"),
                          std::string::npos);
            }
            EXPECT_EQ(windowsInstall(buildToolsMissing, sdkMissing, ToolSource::SystemTools).command,
                      windowsInstall(buildToolsMissing, sdkMissing, ToolSource::Checkout).command);
        }
    }
    // The installer's own options travel as one argument.
    EXPECT_EQ(windowsInstall(true, false, ToolSource::Release).install->argv.back(),
              "--passive --wait --add Microsoft.VisualStudio.Workload.VCTools --includeRecommended");
}

TEST(WindowsInstall, SdkVersionLosesBlanksAndTrailingSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.22621.0\\\n", "10.0.22621.0"},
        {" \t10.0.22621.0\\\\//\r\n", "10.0.22621.0"},
        {"10.0 \\", "10.0"},
        {"10.0\\ \\", "10.0\\"}, // slashes go once, before the last blanks
        {" \t\r\n", ""},
        {"\\", ""},
        {"", ""},
    };
    for (const auto& [text, version] : cases) {
        EXPECT_EQ(parseWindowsSdkVersion(text), version) << text;
    }
}

ToolReport reportWith(std::vector<ToolCheck> checks) {
    ToolReport report;
    report.checks = std::move(checks);
    return report;
}

const ToolCheck kCompilerFine{.name = "C++ compiler", .found = true, .version = "17.0.0"};
const ToolCheck kCompilerMissing{.name = "C++ compiler"};
const ToolCheck kNoCmake{.name = "CMake"};

TEST(ToolOffer, MacOffersFollowTheCompilerThenHomebrew) {
    ToolReport missing = reportWith({kCompilerMissing});
    offerMacInstall(missing, true);
    EXPECT_EQ(missing.command, "xcode-select --install");
    EXPECT_EQ(missing.hint, "The compiler comes with Apple's Command Line Tools.");
    ASSERT_TRUE(missing.install);
    EXPECT_EQ(missing.install->argv, (std::vector<std::string>{"xcode-select", "--install"}));
    EXPECT_TRUE(missing.install->waitsForInstaller);

    ToolReport brew = reportWith({kCompilerFine, kNoCmake});
    offerMacInstall(brew, true);
    EXPECT_EQ(brew.command, "brew install cmake ninja pkgconf sdl3 ffmpeg llvm python");
    ASSERT_TRUE(brew.install);
    EXPECT_EQ(brew.install->argv.size(), 9u);
    EXPECT_FALSE(brew.install->waitsForInstaller);

    ToolReport noBrew = reportWith({kCompilerFine, kNoCmake});
    offerMacInstall(noBrew, false);
    EXPECT_EQ(noBrew.command, "");
    EXPECT_EQ(noBrew.hint, "Install Homebrew from https://brew.sh, then come back and check again.");
    EXPECT_FALSE(noBrew.install);
}

TEST(ToolOffer, LinuxInstallsTheCompilerAloneWhenNothingElseIsNeeded) {
    const ToolCheck headers{.name = "Window headers", .problem = "Missing GL/gl.h."};
    const ToolCheck oldCmake{.name = "CMake", .found = true, .problem = "Version 3.24 or newer is needed."};
    const ToolCheck noSdl{.name = "SDL3"};
    const ToolCheck noFfmpeg{.name = "FFmpeg", .optional = true};
    const std::pair<std::vector<ToolCheck>, bool> cases[] = {
        {{kCompilerMissing}, true},
        {{kCompilerMissing, headers}, true},
        {{kCompilerFine, headers}, true},
        {{kCompilerMissing, noFfmpeg}, true},
        {{kCompilerMissing, oldCmake}, false},
        {{kCompilerFine, noSdl, noFfmpeg}, false},
    };
    for (const auto& [checks, compilerOnly] : cases) {
        ToolReport report = reportWith(checks);
        offerLinuxInstall(report, "ubuntu debian", true, false);
        EXPECT_EQ(report.command, linuxInstall("debian", compilerOnly).command) << checks.back().name;
        EXPECT_EQ(report.hint, "Your distribution's packages provide them.");
        ASSERT_TRUE(report.install);
        EXPECT_EQ(report.install->argv.back(), report.command);
    }
}

TEST(ToolOffer, WindowsBuildToolsFollowTheCompilerRow) {
    ToolReport missing = reportWith({kCompilerMissing});
    offerWindowsInstall(missing, false, ToolSource::Release);
    EXPECT_EQ(missing.command, windowsInstall(true, false, ToolSource::Release).command);
    ASSERT_TRUE(missing.install);
    EXPECT_EQ(missing.install->label, "Install the Build Tools");

    ToolReport sdk = reportWith({kCompilerFine, kNoCmake});
    offerWindowsInstall(sdk, true, ToolSource::Checkout);
    EXPECT_EQ(sdk.command, windowsInstall(false, true, ToolSource::Checkout).command);
    ASSERT_TRUE(sdk.install);
    EXPECT_EQ(sdk.install->label, "Install the Windows SDK");
}

// The compiler-only offers in full: the command is the row's words and the
// packages it lists, and those are the packages the archive is asked about.
TEST(PackageArchive, EachOfferNamesItsManagerAndPackages) {
    struct Case {
        const char* distribution;
        const char* command;
        std::vector<std::string> query;
    };
    const Case cases[] = {
        {"ubuntu debian",
         "apt-get update && apt-get install -y g++ x11proto-dev libx11-dev libxext-dev libxrender-dev "
         "libxfixes-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libgl-dev",
         {"apt-cache", "policy"}},
        {"fedora",
         "dnf install -y gcc-c++ xorg-x11-proto-devel libX11-devel libXext-devel libXrender-devel "
         "libXfixes-devel libXrandr-devel libXinerama-devel libXcursor-devel libXi-devel mesa-libGL-devel",
         {"dnf", "--cacheonly", "--quiet", "repoquery", "--queryformat", "%{name}\n"}},
        {"arch",
         "pacman -S --needed --noconfirm gcc mesa xorgproto libx11 libxext libxrender libxfixes libxrandr "
         "libxinerama libxcursor libxi libglvnd",
         {"pacman", "-S", "--print", "--print-format", "%n"}},
        {"steamos arch",
         "steamos-devmode enable --no-prompt && pacman -S --noconfirm gcc glibc linux-api-headers xorgproto "
         "libx11 libxext libxrender libxfixes libxrandr libxinerama libxcursor libxi libglvnd",
         {"pacman", "-S", "--print", "--print-format", "%n"}},
        {"opensuse-leap suse opensuse",
         "zypper --non-interactive install gcc-c++ xorgproto-devel libX11-devel libXext-devel "
         "libXrender-devel "
         "libXfixes-devel libXrandr-devel libXinerama-devel libXcursor-devel libXi-devel Mesa-libGL-devel",
         {"zypper", "--non-interactive", "--no-refresh", "--quiet", "search", "--match-exact", "--type",
          "package"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distribution);
        const LinuxInstall offer = linuxInstall(c.distribution, true);
        EXPECT_EQ(offer.command, c.command);
        ASSERT_NE(offer.offered.system, nullptr);
        EXPECT_EQ(offer.offered.system, packageSystem(c.distribution));
        std::vector<std::string> query = c.query;
        query.insert(query.end(), offer.offered.packages.begin(), offer.offered.packages.end());
        EXPECT_EQ(packageQuery(offer.offered), query);
        // The packages are the command's last words.
        const std::vector<std::string> words = wordsOf(offer.command);
        ASSERT_GE(words.size(), offer.offered.packages.size());
        EXPECT_EQ(std::vector<std::string>(
                      words.end() - static_cast<std::ptrdiff_t>(offer.offered.packages.size()), words.end()),
                  offer.offered.packages);
    }
    EXPECT_EQ(packageSystem("gentoo"), nullptr);
    EXPECT_EQ(linuxInstall("gentoo", false).offered.system, nullptr);
}

// Each manager's answer, read back; an answer that knows none of the packages,
// or a query that failed, cannot tell and leaves the offer whole.
TEST(PackageArchive, TheManagersAnswerTellsWhichPackagesItLacks) {
    struct Case {
        const char* distribution;
        const char* output;
        int exitCode;
        std::vector<std::string> unknown;
    };
    const std::vector<std::string> packages = {"g++", "libgone-dev", "libsdl3-dev", "libx11-dev"};
    const Case cases[] = {
        {"debian",
         "g++:\n  Installed: 4:12.2.0-3\n  Candidate: 4:12.2.0-3\n  Version table:\n"
         "libgone-dev:\n  Installed: (none)\n  Candidate: (none)\n"
         "libx11-dev:\n  Installed: (none)\n  Candidate: 2:1.8.4-2\n",
         0,
         {"libgone-dev", "libsdl3-dev"}},
        {"debian", "E: the cache is broken\n", 100, {}},
        {"debian", "", 0, {}},
        {"fedora", "g++\n\nlibx11-dev\n\nlibx11-dev\n", 0, {"libgone-dev", "libsdl3-dev"}},
        {"fedora", "Error: Cache-only enabled but no cache for 'fedora'\n", 1, {}},
        {"arch",
         "error: target not found: libgone-dev\nerror: target not found: libsdl3-dev\n",
         1,
         {"libgone-dev", "libsdl3-dev"}},
        {"arch",
         "error: target not found: libgone-dev\nerror: target not found: libgone-dev\n",
         1,
         {"libgone-dev"}},
        {"arch", "g++\nlibgone-dev\nlibsdl3-dev\nlibx11-dev\n", 0, {}},
        {"arch", "error: failed to init transaction (unable to lock database)\n", 1, {}},
        {"suse",
         "S  | Name       | Summary                     | Type\n"
         "---+------------+-----------------------------+--------\n"
         "i+ | g++        | The system GNU C++ Compiler | package\n"
         "   | libx11-dev | Development files for X11   | package\n",
         0,
         {"libgone-dev", "libsdl3-dev"}},
        {"suse", "No matching items found.\n", 104, {}},
    };
    for (const Case& c : cases) {
        const PackageSystem* system = packageSystem(c.distribution);
        ASSERT_NE(system, nullptr) << c.distribution;
        EXPECT_EQ(unknownPackages({system, packages}, c.output, c.exitCode), c.unknown) << c.output;
    }
}

TEST(PackageArchive, UnknownPackagesLeaveTheOfferWordByWord) {
    const OfferedPackages offered{packageSystem("debian"),
                                  {"libsdl3-dev", "libsdl3-devel", "g++", "libsdl3-dev"}};
    const LinuxInstall offer{installCommand(offered), "", "note", offered};
    EXPECT_EQ(offer.command,
              "apt-get update && apt-get install -y libsdl3-dev libsdl3-devel g++ libsdl3-dev");
    const LinuxInstall kept = withoutUnknownPackages(offer, {});
    EXPECT_EQ(kept.command, offer.command);
    EXPECT_EQ(kept.hint, "");
    const LinuxInstall left = withoutUnknownPackages(offer, {"libsdl3-dev"});
    EXPECT_EQ(left.command, "apt-get update && apt-get install -y libsdl3-devel g++");
    EXPECT_EQ(left.offered.packages, (std::vector<std::string>{"libsdl3-devel", "g++"}));
    EXPECT_TRUE(left.hint.starts_with("SDL3 is not packaged for this system: ")) << left.hint;
    EXPECT_EQ(left.note, "note");
    const LinuxInstall other = withoutUnknownPackages(offer, {"g++"});
    EXPECT_EQ(other.command, "apt-get update && apt-get install -y libsdl3-dev libsdl3-devel libsdl3-dev");
    EXPECT_EQ(other.hint,
              "This system's package archive has no g++. The command below brings the rest; install those "
              "yourself.");
}

} // namespace
} // namespace vlm::launcher
