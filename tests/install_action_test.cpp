/*
 * Checks how the launcher offers and runs the installation of missing build tools. Table tests pin
 * the commands, hints and actions for Linux and Windows, and the two text helpers that trim an SDK
 * version and shorten an output line. The fixture tests then run small shell scripts in place of
 * real installers: runInstall starts one, and the tests learn its progress and end from the shared
 * InstallState. Its flags are polled directly, while its message and last line are read under its
 * mutex.
 */
#include "launcher/install_action.h"
#include "launcher/paths.h"
#include "support/test_support.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace vlm::launcher {
namespace {

using vlm::test::TempDir;

// The leading space lets the list be appended straight after the last package of a command, so
// both window lists must keep it.
constexpr const char* kAptWindow = " x11proto-dev libx11-dev libxext-dev libxrender-dev libxfixes-dev "
                                   "libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libgl-dev";
// The same set under Arch's package names, again with a leading space. The SteamOS rows and the
// plain Arch rows share it.
constexpr const char* kArchWindow =
    " xorgproto libx11 libxext libxrender libxfixes libxrandr libxinerama libxcursor libxi libglvnd";
// The && keeps pacman from running when devmode could not be enabled. Unlike the plain Arch
// commands, this one has no --needed, so pacman also installs again what it already counts as
// present.
constexpr const char* kSteamOsHead =
    "steamos-devmode enable --no-prompt && pacman -S --noconfirm gcc glibc linux-api-headers";

// The distribution is a blank-separated list of names, and a system that names its relatives gets
// their command. "steamos arch" must take the SteamOS command although "arch" would match too, and
// "rocky rhel centos" ends up with dnf. An unknown or empty list gives an empty command, which
// later means that no action is offered.
TEST(LinuxInstall, FirstMatchingDistributionWins) {
    struct Case {
        const char* distribution;
        bool compilerOnly;
        std::string command;
    };
    const Case cases[] = {
        {"steamos arch", false,
         kSteamOsHead + std::string(kArchWindow) + " cmake ninja python pkgconf sdl3 ffmpeg alsa-lib"},
        {"steamos arch", true, kSteamOsHead + std::string(kArchWindow)},
        {"ubuntu", true, "apt-get update && apt-get install -y g++" + std::string(kAptWindow)},
        {"linuxmint ubuntu debian", false,
         "apt-get update && apt-get install -y cmake ninja-build python3 g++ pkg-config libsdl3-dev "
         "libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev libasound2-dev" +
             std::string(kAptWindow)},
        {"fedora", true,
         "dnf install -y gcc-c++ xorg-x11-proto-devel libX11-devel libXext-devel libXrender-devel "
         "libXfixes-devel libXrandr-devel libXinerama-devel libXcursor-devel libXi-devel mesa-libGL-devel"},
        {"rocky rhel centos", false,
         "dnf install -y cmake ninja-build python3 gcc-c++ pkgconf SDL3-devel ffmpeg-free-devel "
         "alsa-lib-devel "
         "xorg-x11-proto-devel libX11-devel libXext-devel libXrender-devel libXfixes-devel libXrandr-devel "
         "libXinerama-devel libXcursor-devel libXi-devel mesa-libGL-devel"},
        {"arch", false,
         "pacman -S --needed --noconfirm cmake ninja python gcc pkgconf sdl3 ffmpeg alsa-lib mesa" +
             std::string(kArchWindow)},
        {"manjaro arch", true, "pacman -S --needed --noconfirm gcc mesa" + std::string(kArchWindow)},
        {"gentoo", false, ""},
        {"", false, ""},
        {"Debian", false, ""}, // the names are compared case-sensitively
    };
    for (const Case& c : cases) {
        const LinuxInstall offer = linuxInstall(c.distribution, c.compilerOnly);
        EXPECT_EQ(offer.command, c.command) << c.distribution << " " << c.compilerOnly;
        const std::string distribution = c.distribution;
        // SteamOS goes first because its rows have a command as well and would otherwise be held
        // to the common wording below. rfind with position 0 can match only at the very start, so
        // a result of 0 means "begins with".
        if (distribution.find("steamos") != std::string::npos) {
            EXPECT_EQ(offer.hint.rfind("SteamOS comes without a compiler", 0), 0u);
            EXPECT_EQ(offer.note.rfind("SteamOS asks for your password", 0), 0u);
        } else if (c.command.empty()) {
            EXPECT_EQ(offer.hint,
                      "Install the tools above with your distribution's package manager, then check again.");
        } else {
            EXPECT_EQ(offer.hint, "Your distribution's packages provide them.");
            EXPECT_EQ(offer.note, "Your system asks for your password, then installs them.");
        }
    }
}

// Root runs the shell directly even where pkexec exists; anyone else needs pkexec, and without it
// there is no action. The command goes to /bin/sh -c as one argument because it can hold &&: for
// Debian, both the update and the install then run inside the one elevated shell.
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
    // Being root with pkexec at hand does not help when there is no command to run.
    EXPECT_FALSE(linuxInstallAction(linuxInstall("gentoo", false), true, true));
}

// Missing Build Tools take precedence: with the SDK missing as well, the one action is still the
// Build Tools. With neither missing, a command is still shown but nothing can be installed by a
// click. The text to paste and the action's argv differ: outside release mode the command lists
// several packages, while the argument count stays at 9 or 7 as in release mode.
TEST(WindowsInstall, FiveCases) {
    struct Case {
        bool buildToolsMissing, sdkMissing, releaseMode;
        const char* command;
        const char* hintStart;
        const char* label; // empty: no action
        // Size of the whole argv, with "winget" itself counted.
        std::size_t arguments;
    };
    const Case cases[] = {
        {true, true, true,
         R"(winget install --id Microsoft.VisualStudio.2022.BuildTools -e --override "--passive --wait --add Microsoft.VisualStudio.Workload.VCTools --includeRecommended")",
         "The compiler and Windows SDK come with", "Install the Build Tools", 9},
        {true, false, false,
         "winget install Kitware.CMake Ninja-build.Ninja Python.Python.3.12 "
         "Microsoft.VisualStudio.2022.BuildTools",
         R"(Paste this into a terminal. In the Visual Studio installer that follows, pick "Desktop development with C++" (with a Windows 10 or 11 SDK). SDL3 and FFmpeg come from vcpkg; see the wiki's Building page.)",
         "Install the Build Tools", 9},
        {false, false, true, "winget install Kitware.CMake Ninja-build.Ninja Python.Python.3.12",
         "Paste this into a terminal. SDL3 and FFmpeg come from vcpkg", "", 0},
        {false, true, true, "winget install --id Microsoft.WindowsSDK.10.0.22621 -e",
         "Visual Studio has no Windows SDK. Install it here, or add a Windows 10 or 11 SDK in the Visual "
         "Studio "
         "Installer (Modify",
         "Install the Windows SDK", 7},
        {false, true, false,
         "winget install Kitware.CMake Ninja-build.Ninja Python.Python.3.12 Microsoft.WindowsSDK.10.0.22621",
         "Visual Studio has no Windows SDK. Install it here, or add a Windows 10 or 11 SDK in the Visual "
         "Studio "
         "Installer. SDL3",
         "Install the Windows SDK", 7},
    };
    for (const Case& c : cases) {
        const WindowsInstall offer = windowsInstall(c.buildToolsMissing, c.sdkMissing, c.releaseMode);
        SCOPED_TRACE(c.command);
        EXPECT_EQ(offer.command, c.command);
        EXPECT_EQ(offer.hint.rfind(c.hintStart, 0), 0u) << offer.hint;
        ASSERT_EQ(offer.install.has_value(), *c.label != '\0');
        if (offer.install) {
            EXPECT_EQ(offer.install->label, c.label);
            // Must stop the test on a mismatch, since the lines below index up to argv[6]. That is
            // the last element of the 7-argument SDK action.
            ASSERT_EQ(offer.install->argv.size(), c.arguments);
            EXPECT_EQ(offer.install->argv[0], "winget");
            EXPECT_EQ(offer.install->argv[6], "--accept-source-agreements");
        }
    }
    // The installer's own options travel as one argument.
    EXPECT_EQ(windowsInstall(true, false, true).install->argv.back(),
              "--passive --wait --add Microsoft.VisualStudio.Workload.VCTools --includeRecommended");
}

// Trimming goes in three steps: blanks, then slashes of either kind, then blanks again. "10.0 \"
// loses its slash and then the blank this uncovers, giving "10.0". Text made of nothing but blanks
// or slashes becomes empty.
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

// The limit counts characters, not bytes, and the dots count towards it: 97 characters become 93
// plus "...", which is 96 again. The two-byte rows prove it, as 96 of them take 192 bytes and
// still pass uncut, and a cut must not split one.
TEST(InstallerLine, LongLinesAreCutToNinetySix) {
    const std::string dots = "...";
    const std::string e = "\xc3\xa9"; // two bytes, one character
    std::string manyE;
    for (int i = 0; i < 100; ++i) {
        manyE += e;
    }
    const std::pair<std::string, std::string> cases[] = {
        {std::string(96, 'x'), std::string(96, 'x')},
        {std::string(97, 'x'), std::string(93, 'x') + dots},
        {std::string(120, 'x'), std::string(93, 'x') + dots},
        {manyE.substr(0, 96 * e.size()), manyE.substr(0, 96 * e.size())},
        {manyE, manyE.substr(0, 93 * e.size()) + dots},
        {"", ""},
    };
    for (const auto& [line, shown] : cases) {
        EXPECT_EQ(installerLine(line), shown) << line;
    }
}

// Runs fake installers written as shell scripts into a temporary folder.
class InstallerTest : public ::testing::Test {
protected:
    // Each call writes to the same path, so a new script replaces the last one. Call it only once
    // the earlier run has ended.
    InstallAction script(const std::string& body, bool waits = false) {
        vlm::test::writeScript(dir / "installer", body);
        return {"Install", "", {pathUtf8(dir / "installer")}, waits};
    }

    // Gives up after 1000 naps of 10 ms, about ten seconds, so a run that never ends fails the
    // test instead of hanging it. The final read of the flag also catches a change during the last
    // nap.
    static bool waitFor(const std::atomic<bool>& flag) {
        for (int i = 0; i < 1000 && !flag; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return flag;
    }

    // The returned copy is made before the guard releases the mutex, so the caller can use it
    // without the lock.
    static std::string message(InstallState& state) {
        std::lock_guard lock(state.mutex);
        return state.message;
    }

    // Must stay declared before the installer, whose initializer uses it. Members are destroyed in
    // reverse order, so the installer also goes first.
    TempDir dir;
    // Nothing in the fixture makes the "config" folder; the log can be read back only because the
    // installer creates it.
    Installer installer{dir / "config" / "install.log"};
};

// One Installer serves all rows, so each run must also wipe what the previous one left: "exit 2"
// prints nothing and has to show an empty last line after the row with 120 x's. The message quotes
// the shortened line, a success leaves it empty, and an action that waits for an outside installer
// keeps waiting only after code 0.
TEST_F(InstallerTest, EndReportsCodeAndLastLine) {
    const std::string log = pathUtf8(installer.logPath());
    const std::string x120(120, 'x');
    const std::string shown = std::string(93, 'x') + "...";
    struct Case {
        std::string body;
        bool waits;
        std::string message;
        std::string lastLine;
        bool waiting;
    };
    const Case cases[] = {
        {"echo " + x120 + "\nexit 2", false,
         "The installer stopped with code 2: " + shown + ". All it wrote is in " + log + ".", shown, false},
        {"exit 2", false, "The installer stopped with code 2. All it wrote is in " + log + ".", "", false},
        {"echo first\necho last words\nexit 1", false,
         "The installer stopped with code 1: last words. All it wrote is in " + log + ".", "last words",
         false},
        {"echo done", false, "", "done", false},
        {"exit 0", true, "", "", true},
        {"exit 3", true, "", "", false}, // an outside installer's code means nothing
    };
    InstallState& state = *installer.state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_TRUE(installer.runInstall(script(c.body, c.waits), {}, true));
        ASSERT_TRUE(waitFor(state.finished));
        // Cleared by hand so that the next row's wait answers to its own run.
        state.finished = false;
        // Read straight after finished was seen, so the run has to settle running, waiting and the
        // texts before it sets that flag.
        EXPECT_FALSE(state.running);
        EXPECT_EQ(state.waiting, c.waiting);
        EXPECT_EQ(message(state), c.message);
        // Taken only after message() has returned, because that locks the same mutex.
        std::lock_guard lock(state.mutex);
        EXPECT_EQ(state.lastLine, c.lastLine);
    }
    // The log keeps the whole output of the latest run only.
    ASSERT_TRUE(installer.runInstall(script("echo " + x120 + "\nexit 2"), {}, true));
    ASSERT_TRUE(waitFor(state.finished));
    EXPECT_EQ(vlm::test::readFile(installer.logPath()), x120 + "\n");
}

// A failed start is reported like any other end: runInstall still returns true, and the reason
// arrives in the message once finished is set. In the second row "true" itself could run, but its
// log would lie beneath a plain file, where no folder can exist.
TEST_F(InstallerTest, StartFailuresKeepTheRunnersText) {
    vlm::test::writeFile(dir / "file", "");
    struct Case {
        std::filesystem::path log;
        std::vector<std::string> argv;
        const char* messageStart;
    };
    const Case cases[] = {
        {dir / "install.log", {pathUtf8(dir / "no-such-installer")}, "Could not start "},
        {dir / "file" / "install.log", {"true"}, "Could not write "},
    };
    for (const Case& c : cases) {
        Installer failing(c.log);
        InstallState& state = *failing.state();
        ASSERT_TRUE(failing.runInstall({"Install", "", c.argv, false}, {}, true));
        ASSERT_TRUE(waitFor(state.finished));
        EXPECT_FALSE(state.running);
        EXPECT_EQ(message(state).rfind(c.messageStart, 0), 0u) << message(state);
    }
}

// The last argument of runInstall decides whether anything may start; with false it refuses and
// leaves the state untouched. The pause gives a run started by mistake time to show itself in the
// flags.
TEST_F(InstallerTest, PreviewsStartNothing) {
    EXPECT_FALSE(installer.runInstall(script("touch ran"), {}, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(installer.state()->running);
    EXPECT_FALSE(installer.state()->finished);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

// Stopping ends only the watch, so the process must still be alive afterwards. The script writes
// its process id before it prints "started", which means the id file is complete once that line is
// seen. exec turns the shell itself into sleep under the same id, so the kill at the end hits the
// sleeper and leaves no child of the shell behind.
TEST_F(InstallerTest, StopLeavesTheInstallerRunning) {
    const std::filesystem::path pidFile = dir / "pid";
    const InstallAction slow = script("echo $$ > '" + pathUtf8(pidFile) + "'\necho started\nexec sleep 30");
    InstallState& state = *installer.state();
    ASSERT_TRUE(installer.runInstall(slow, {}, true));
    EXPECT_FALSE(installer.runInstall(slow, {}, true)); // one at a time
    const auto started = [&state] {
        std::lock_guard lock(state.mutex);
        return state.lastLine == "started";
    };
    for (int i = 0; i < 1000 && !started(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(started());
    state.stop = true;
    ASSERT_TRUE(waitFor(state.finished));
    EXPECT_EQ(message(state), "Stopped watching.");

    const pid_t pid = std::stoi(vlm::test::readFile(pidFile));
    // Signal 0 delivers nothing; it only asks whether the process exists.
    EXPECT_EQ(kill(pid, 0), 0) << "the installer should outlive the watch";
    // The test has to end the process itself, as the stopped watch no longer will, and then
    // collects it with waitpid.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace
} // namespace vlm::launcher
