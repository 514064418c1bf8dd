#include "launcher/foundation/paths.h"
#include "launcher/toolchain/install_offers.h"
#include "launcher/toolchain/tool_check.h"
#include "launcher/toolchain/tool_checker.h"
#include "support/fake_compiler.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using vlm::test::TempDir;
using vlm::test::writeFakeTool;
using vlm::test::writeFile;

TEST(ToolVersion, ParseReadsTheFirstDottedNumber) {
    const std::pair<const char*, Version> cases[] = {
        {"cmake version 3.31.6", {3, 31, 6}},
        {"Python 3.13.1", {3, 13, 1}},
        {"release 12.", {12}},
        {"c++ (Debian 12.2.0-14) 12.2.0", {12, 2, 0}},
        {"v1..2", {1}},
        {"1.2a.3", {1, 2}},
        {"007.08", {7, 8}},
        {"no digits here", {}},
        {"", {}},
        {"99999999999999999999999.1", {18446744073709551615u, 1}},
    };
    for (const auto& [text, version] : cases) {
        EXPECT_EQ(parseVersion(text), version) << text;
    }
}

TEST(ToolVersion, AtLeastComparesOverTheMinimum) {
    struct Case {
        Version version, minimum;
        bool atLeast;
    };
    const Case cases[] = {
        {{3, 24}, {3, 24}, true},
        {{3, 24}, {3, 24, 0}, true},
        {{3, 24, 0}, {3, 24}, true},
        {{3, 9}, {3, 10}, false},
        {{4}, {3, 24}, true},
        {{3, 22, 1}, {3, 24}, false},
        {{3, 24, 1}, {3, 24}, true},
        {{}, {}, true},
        {{}, {3}, false},
        {{2, 99}, {}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionAtLeast(c.version, c.minimum), c.atLeast)
            << testing::PrintToString(c.version) << " vs " << testing::PrintToString(c.minimum);
    }
}

TEST(ToolCheck, MissingWindowHeadersInOrder) {
    TempDir dir;
    const std::vector<std::string> all = missingWindowHeaders(dir / "no-such-folder");
    for (const char* header : {"X11/Xlib.h", "X11/XKBlib.h", "GL/gl.h"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), header), all.end()) << header;
    }
    for (const std::string& header : all) {
        EXPECT_TRUE(fs::path(header).is_relative()) << header;
        writeFile(dir / "include" / header, "");
    }
    EXPECT_TRUE(missingWindowHeaders(dir / "include").empty());
    // What is missing comes in the list's order.
    fs::remove(dir / "include" / "GL/gl.h");
    fs::remove(dir / "include" / "X11/Xlib.h");
    std::vector<std::string> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                 [](const std::string& header) { return header == "X11/Xlib.h" || header == "GL/gl.h"; });
    EXPECT_EQ(missingWindowHeaders(dir / "include"), expected);
}

// The three parts whose absence the "Source tree" row reports, in order.
void makeSourceTree(const fs::path& root, const std::string& without = "") {
    for (const char* file : {"thirdparty/PS2Recomp/CMakeLists.txt", "thirdparty/imgui/imgui.cpp"}) {
        if (file != without) {
            writeFile(root / file, "");
        }
    }
    if (without != "thirdparty/simde/simde") {
        fs::create_directories(root / "thirdparty/simde/simde");
    }
}

TEST(ToolCheck, SourceTreeRowNamesTheFirstMissingPart) {
    const char* parts[] = {"", "thirdparty/PS2Recomp/CMakeLists.txt", "thirdparty/imgui/imgui.cpp",
                           "thirdparty/simde/simde"};
    for (const std::string part : parts) {
        TempDir tree;
        makeSourceTree(tree.path(), part);
        const std::optional<ToolCheck> row = sourceTreeCheck(tree.path());
        ASSERT_EQ(row.has_value(), !part.empty()) << part;
        if (row) {
            EXPECT_EQ(row->name, "Source tree");
            EXPECT_EQ(row->purpose, "Velmora's own parts");
            EXPECT_TRUE(row->found && !row->optional);
            EXPECT_EQ(row->version, "incomplete");
            EXPECT_EQ(row->problem, "Missing " + part +
                                        ": download the full release, or run git submodule update --init "
                                        "--recursive.");
        }
    }
    TempDir empty;
    EXPECT_EQ(sourceTreeCheck(empty.path())->problem.rfind("Missing thirdparty/PS2Recomp/CMakeLists.txt:", 0),
              0u);
}

TEST(ToolCheck, DistributionFromOsRelease) {
    const std::pair<const char*, const char*> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nID=debian\nHOME_URL=\"https://www.debian.org/\"\n", "debian"},
        {"ID=steamos\nID_LIKE=arch\n", "steamos arch"},
        {"ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", "linuxmint ubuntu debian"},
        {"ID_LIKE='rhel centos fedora'\r\nID=\"rocky\"\r\n", "rocky rhel centos fedora"},
        {"ID_LIKE=arch\n", "arch"},
        {"VERSION_ID=12\n", ""},
    };
    TempDir dir;
    for (const auto& [text, name] : cases) {
        writeFile(dir / "os-release", text);
        EXPECT_EQ(distributionName(dir / "os-release"), name) << text;
    }
    EXPECT_EQ(distributionName(dir / "missing"), "");
}

// Fake tools in a folder put before the inherited search path, and a fake
// system include folder and os-release file.
class FakeTools : public ::testing::Test {
protected:
    void SetUp() override {
        compiler(R"(print "c++ (Debian 12.2.0-14) 12.2.0")");
        tool("cmake", R"(print "cmake version 3.31.6")");
        tool("ninja", "print 1.11.1");
        tool("python3", R"(print "Python 3.11.2")");
        tool("llvm-ar", R"(print "Debian LLVM version 14.0.6")");
        pkgConfig("3.2.10", "59.37.100");
        tool("apt-cache", "exit 1"); // a package manager that cannot be asked leaves the offer whole
        for (const std::string& header : missingWindowHeaders(host.includeDir)) {
            writeFile(host.includeDir / header, "");
        }
        writeFile(host.osRelease, "ID=debian\n");
    }

    fs::path tool(const std::string& name, const std::string& script) {
        return writeFakeTool(dir / "bin" / name, script);
    }
    void compiler(const std::string& script) { fakeCompiler.emplace(dir / "bin", script); }
    // An empty version makes that module unknown.
    void pkgConfig(const std::string& sdl3, const std::string& avcodec) {
        const auto answer = [](const std::string& version) {
            return version.empty() ? std::string("exit 1") : "print " + version + "; exit 0";
        };
        tool("pkg-config", "if \"$*\" = --version; print 1.8.1; exit 0\n"
                           "if \"$*\" = \"--modversion sdl3\"; " +
                               answer(sdl3) + "\nif \"$*\" = \"--modversion libavcodec\"; " +
                               answer(avcodec) + "\nexit 1");
    }
    ChildEnvironment environment() const { return {{pathUtf8(dir / "bin")}, {}}; }

    static const ToolCheck* row(const ToolReport& report, const std::string& name) {
        for (const ToolCheck& check : report.checks) {
            if (check.name == name) {
                return &check;
            }
        }
        return nullptr;
    }

    TempDir dir;
    HostFiles host{dir / "os-release", dir / "include"};
    std::optional<vlm::test::FakeCompiler> fakeCompiler;
};

// A tool the release brings is described as the checkout's row for it is;
// the release's pkgconf stands in for pkg-config, and FFmpeg needs no warning.
TEST_F(FakeTools, IncludedToolsTakeTheTablesPurpose) {
    const ToolReport checkout = checkTools(environment(), nullptr, host);
    for (const char* name : kToolOrder) {
        const ToolCheck included = includedTool(name, "1.2.3");
        const std::string tableName = std::string(name) == "pkgconf" ? "pkg-config" : name;
        const ToolCheck* own = row(checkout, tableName);
        ASSERT_NE(own, nullptr) << name;
        if (tableName == "FFmpeg") {
            EXPECT_EQ(included.purpose, "Plays the movies");
        } else {
            EXPECT_EQ(included.purpose, own->purpose) << name;
        }
        EXPECT_FALSE(included.purpose.empty()) << name;
        EXPECT_TRUE(included.found && included.included && !included.optional && included.problem.empty())
            << name;
        EXPECT_EQ(included.version, "1.2.3");
    }
    EXPECT_EQ(includedTool("Meson", "1.0").purpose, "");
}

TEST_F(FakeTools, ProbeReadsTheFirstAnswerLine) {
    struct Case {
        const char* script; // null: no such program
        Version minimum;
        bool found;
        const char* version;
        const char* problem;
    };
    const char* tooOld = "Version 3.24 or newer is needed.";
    const Case cases[] = {
        {R"(print "cmake version 3.22.1")", {3, 24}, true, "3.22.1", tooOld},
        {R"(print "cmake version 3.31.6")", {3, 24}, true, "3.31.6", ""},
        {R"(print "cmake version 3.31.6"; exit 1)", {3, 24}, false, "", ""},
        {R"(print "no digits here")", {}, true, "no digits here", ""},
        {R"(print "no digits here")", {3, 24}, true, "no digits here", tooOld},
        {R"(write "\n  \nninja 1.11.1\nninja 2\n")", {}, true, "1.11.1", ""},
        {"exit 0", {}, false, "", ""},
        {nullptr, {}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script ? c.script : "missing");
        const fs::path probed = tool("probed", c.script ? c.script : "");
        if (!c.script) {
            fs::remove(probed);
        }
        const ToolCheck check =
            probe("CMake", "Configures the build", {"probed", "--version"}, environment(), c.minimum);
        EXPECT_EQ(check.name, "CMake");
        EXPECT_EQ(check.purpose, "Configures the build");
        EXPECT_EQ(check.found, c.found);
        EXPECT_EQ(check.version, c.version);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_FALSE(check.optional || check.included);
    }
}

TEST_F(FakeTools, ReleaseModeAsksOnlyForTheCompiler) {
    Payload payload;
    for (const char* name : kToolOrder) {
        payload.versions.emplace_back(name, "9.9");
    }
    tool("cmake", "exit 1"); // the release's own tools are not probed
    const ToolReport report = checkTools(environment(), &payload, host);
    ASSERT_EQ(report.checks.size(), 7u);
    EXPECT_EQ(report.checks[0].name, "C++ compiler");
    EXPECT_EQ(report.checks[0].version, "12.2.0");
    for (std::size_t i = 0; i < kToolOrder.size(); ++i) {
        EXPECT_EQ(report.checks[i + 1].name, kToolOrder[i]);
        EXPECT_TRUE(report.checks[i + 1].included);
    }
    EXPECT_TRUE(report.ready());
    EXPECT_EQ(report.command, "");
    EXPECT_EQ(report.hint, "");
    EXPECT_FALSE(report.install);
}

// The tools a release leaves to the system are asked for as a checkout asks.
TEST_F(FakeTools, ReleaseModeProbesTheToolsItLeavesToTheSystem) {
    Payload payload;
    payload.versions = {{"SDL3", "3.2.10"}};
    payload.systemTools = {"Python", "CMake", "Ninja", "pkgconf"};
    tool("cmake", "exit 1");
    const ToolReport report = checkTools(environment(), &payload, host);
    std::vector<std::string> names;
    for (const ToolCheck& check : report.checks) {
        names.push_back(check.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"C++ compiler", "SDL3", "Python", "CMake", "Ninja", "pkg-config"}));
    EXPECT_TRUE(row(report, "SDL3")->included);
    EXPECT_EQ(row(report, "Python")->version, "3.11.2");
    EXPECT_FALSE(row(report, "Python")->included);
    EXPECT_FALSE(row(report, "CMake")->found);
    EXPECT_FALSE(report.ready());
#if defined(_WIN32)
    // What Windows offers a checkout: the tools from winget with the Build Tools.
    EXPECT_TRUE(
        report.command.starts_with("winget install Kitware.CMake Ninja-build.Ninja Python.Python.3.12"))
        << report.command;
#endif
}

TEST_F(FakeTools, CheckoutIsReadyWithoutTheOptionalTools) {
    tool("llvm-ar", "exit 1");
    pkgConfig("3.2.10", "");
    const ToolReport report = checkTools(environment(), nullptr, host);
    const std::vector<std::string> names = {"C++ compiler", "CMake", "Ninja",  "Python",
                                            "pkg-config",   "SDL3",  "FFmpeg", "LLVM"};
    ASSERT_EQ(report.checks.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(report.checks[i].name, names[i]);
    }
    EXPECT_EQ(row(report, "SDL3")->version, "3.2.10");
    for (const char* name : {"FFmpeg", "LLVM"}) {
        EXPECT_FALSE(row(report, name)->found);
        EXPECT_TRUE(row(report, name)->optional);
    }
    EXPECT_TRUE(report.ready());
    EXPECT_EQ(report.command, "");
    EXPECT_FALSE(report.install);
}

// A compiler cache is a row only when there is one; it never blocks.
TEST_F(FakeTools, ACompilerCacheOnThePathIsShownAsUsed) {
    const vlm::test::ScopedVariable path("PATH", pathUtf8(dir / "empty"));
    pkgConfig("3.2.10", "");
    const ToolReport without = checkTools(environment(), nullptr, host);
    EXPECT_EQ(row(without, "Compiler cache"), nullptr);

    for (const char* name : {"sccache", "ccache"}) { // ccache is preferred once both are there
        SCOPED_TRACE(name);
        tool(name, std::string("print \"") + name + " version 4.8.3\"");
        const ToolReport report = checkTools(environment(), nullptr, host);
        const ToolCheck* cache = row(report, "Compiler cache");
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(report.checks.back().name, "Compiler cache");
        EXPECT_TRUE(cache->found && cache->optional);
        EXPECT_EQ(cache->version, "4.8.3");
        EXPECT_EQ(cache->purpose, std::string("In use: a rebuild reuses what ") + name + " kept");
        EXPECT_EQ(report.ready(), without.ready());
    }
}

TEST_F(FakeTools, LinuxOfferFollowsWhatIsMissing) {
#ifndef __linux__
    GTEST_SKIP() << "the offers of a Linux system";
#endif
    struct Case {
        const char* what;
        const char* osRelease; // null: no such file
        const char* compiler;
        const char* cmake;
        bool headers;
        bool release;
        const char* distribution; // what the offer is for; null: none
        bool compilerOnly;
    };
    const char* gcc = R"(print "c++ (Debian 12.2.0-14) 12.2.0")";
    const char* cmake = R"(print "cmake version 3.31.6")";
    const Case cases[] = {
        {"old CMake", "ID=debian\n", gcc, R"(print "cmake version 3.22.1")", true, false, "debian", false},
        {"no compiler", "ID=debian\n", "exit 1", cmake, true, false, "debian", true},
        {"no headers", "ID=fedora\n", gcc, cmake, false, false, "fedora", true},
        {"SteamOS release", "ID=steamos\nID_LIKE=arch\n", "exit 1", "exit 1", false, true, "steamos", true},
        {"unknown system", nullptr, "exit 1", cmake, true, false, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir system;
        const HostFiles caseHost{system / "os-release", c.headers ? host.includeDir : system / "include"};
        if (c.osRelease) {
            writeFile(caseHost.osRelease, c.osRelease);
        }
        compiler(c.compiler);
        tool("cmake", c.cmake);
        Payload payload;
        payload.versions = {{"CMake", "3.31.6"}};
        const ToolReport report = checkTools(environment(), c.release ? &payload : nullptr, caseHost);
        ASSERT_FALSE(report.ready());
        const ToolCheck* headers = row(report, "Window headers");
        ASSERT_EQ(headers != nullptr, !c.headers);
        if (headers) {
            EXPECT_FALSE(headers->found);
            EXPECT_EQ(headers->problem, "Missing X11/X.h and 16 more.");
            EXPECT_EQ(&report.checks[1], headers);
        }
        if (!c.distribution) {
            EXPECT_EQ(report.command, "");
            EXPECT_EQ(report.hint,
                      "Install the tools above with your distribution's package manager, then check again.");
            EXPECT_FALSE(report.install);
            continue;
        }
        EXPECT_EQ(report.command, linuxInstall(c.distribution, c.compilerOnly).command);
#ifndef _WIN32
        // Run as root here, or through pkexec where the system has it.
        if (geteuid() == 0) {
            ASSERT_TRUE(report.install);
        }
#endif
        if (report.install) {
            EXPECT_EQ(report.install->argv.back(), report.command);
        }
    }
}

// apt is asked what its archive has: a package it lacks is left out of the
// offer, and the hint says what the system cannot install.
TEST_F(FakeTools, AptOfferLeavesOutWhatTheArchiveLacks) {
#ifndef __linux__
    GTEST_SKIP() << "the offers of a Linux system";
#endif
    pkgConfig("", "59.37.100");
    std::string policy;
    for (const std::string& package : linuxInstall("debian", false).offered.packages) {
        if (package != "libsdl3-dev") {
            policy +=
                "print \"" + package + ":\"; print \"  Installed: (none)\"; print \"  Candidate: 1.0\"; ";
        }
    }
    tool("apt-cache", policy + "exit 0");
    const ToolReport report = checkTools(environment(), nullptr, host);
    ASSERT_FALSE(report.ready());
    EXPECT_EQ(report.command.find("libsdl3-dev"), std::string::npos) << report.command;
    EXPECT_NE(report.command.find(" libavcodec-dev "), std::string::npos) << report.command;
    EXPECT_TRUE(report.hint.starts_with("SDL3 is not packaged for this system: ")) << report.hint;
}

// pacman answers for an Arch system the same way: it names what it lacks and
// fails, and the offer brings the rest.
TEST_F(FakeTools, PacmanOfferLeavesOutWhatTheArchiveLacks) {
#ifndef __linux__
    GTEST_SKIP() << "the offers of a Linux system";
#endif
    pkgConfig("", "59.37.100");
    writeFile(host.osRelease, "ID=arch\n");
    tool("pacman", R"(print "error: target not found: sdl3"; exit 1)");
    const ToolReport report = checkTools(environment(), nullptr, host);
    ASSERT_FALSE(report.ready());
    EXPECT_EQ(report.command.find(" sdl3"), std::string::npos) << report.command;
    EXPECT_NE(report.command.find(" ffmpeg "), std::string::npos) << report.command;
    EXPECT_TRUE(
        report.hint.starts_with("SDL3 is not packaged for this system: its package archive has no sdl3."))
        << report.hint;
}

// A check whose CMake probe waits at a gate until the test opens it, then
// counts its run.
class ToolCheckerTest : public FakeTools {
protected:
    void SetUp() override {
        FakeTools::SetUp();
        tool("cmake", "take '" + pathUtf8(gate()) + "'; append '" + pathUtf8(dir / "runs") +
                          "' run; print \"cmake version 3.31.6\"");
        makeSourceTree(dir / "tree", "thirdparty/imgui/imgui.cpp");
    }
    fs::path gate() const { return dir / "gate"; }
    // Lets one probe through, now or when it comes.
    void openGate() const { writeFile(gate(), ""); }
    std::size_t runs() const { return vlm::test::splitLines(vlm::test::readFile(dir / "runs")).size(); }
};

TEST_F(ToolCheckerTest, OneCheckAtATime) {
    ToolChecker checker(host);
    EXPECT_FALSE(checker.report());
    ASSERT_TRUE(checker.checkToolsAsync(environment(), nullptr, dir / "tree"));
    EXPECT_FALSE(checker.checkToolsAsync(environment(), nullptr, dir / "tree"));
    EXPECT_TRUE(checker.running());
    openGate();
    checker.wait();
    EXPECT_FALSE(checker.running());
    EXPECT_EQ(runs(), 1u);

    // The incomplete tree blocks the build but is nothing to install.
    const std::optional<ToolReport> report = checker.report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->checks.back().problem.rfind("Missing thirdparty/imgui/imgui.cpp: ", 0), 0u);
    EXPECT_FALSE(report->ready());
    EXPECT_EQ(report->command, "");
    EXPECT_EQ(report->hint, "");
    EXPECT_FALSE(report->install);

    ASSERT_TRUE(checker.checkToolsAsync(environment(), nullptr, dir / "tree"));
    openGate();
    checker.wait();
    EXPECT_EQ(runs(), 2u);
}

TEST_F(ToolCheckerTest, PublishedReportReplacesTheCheckUnderWay) {
    ToolChecker checker(host);
    ASSERT_TRUE(checker.checkToolsAsync(environment(), nullptr, dir / "tree"));
    ToolReport canned;
    canned.hint = "canned";
    // The check finishes while publish waits for it; the canned report still wins.
    std::thread opener([this] { openGate(); });
    checker.publish(canned);
    opener.join();
    EXPECT_FALSE(checker.running());
    EXPECT_EQ(runs(), 1u);
    const std::optional<ToolReport> report = checker.report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->hint, "canned");
}

TEST_F(ToolCheckerTest, DestructionWaitsForTheCheck) {
    std::thread opener;
    {
        ToolChecker checker(host);
        ASSERT_TRUE(checker.checkToolsAsync(environment(), nullptr, dir / "tree"));
        // The gate opens while the checker is being destroyed.
        opener = std::thread([this] { openGate(); });
    }
    EXPECT_EQ(runs(), 1u);
    opener.join();
}

} // namespace
} // namespace vlm::launcher
