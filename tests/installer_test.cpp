#include "launcher/foundation/paths.h"
#include "launcher/toolchain/installer.h"
#include "support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vlm::launcher {
namespace {

using vlm::test::TempDir;

// Runs stand-in installers from a temporary folder.
class InstallerTest : public ::testing::Test {
protected:
    InstallAction script(const std::string& script, bool waits = false) {
        return {"Install", "", {pathUtf8(vlm::test::writeFakeTool(dir / "installer", script))}, waits};
    }

    static bool waitFor(const std::atomic<bool>& flag) {
        for (int i = 0; i < 1000 && !flag; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return flag;
    }

    static std::string message(const InstallState& state) { return state.snapshot().message; }

    TempDir dir;
    Installer installer{dir / "config" / "install.log"};
};

TEST_F(InstallerTest, EndReportsCodeAndLastLine) {
    const std::string log = pathUtf8(installer.logPath());
    const std::string x120(120, 'x');
    const std::string shown = std::string(93, 'x') + "...";
    struct Case {
        std::string script;
        bool waits;
        std::string message;
        std::string lastLine;
        bool waiting;
    };
    const Case cases[] = {
        {"print " + x120 + "\nexit 2", false,
         "The installer stopped with code 2: " + shown + ". All it wrote is in " + log + ".", shown, false},
        {"exit 2", false, "The installer stopped with code 2. All it wrote is in " + log + ".", "", false},
        {"print first\nprint last words\nexit 1", false,
         "The installer stopped with code 1: last words. All it wrote is in " + log + ".", "last words",
         false},
        {"print done", false, "", "done", false},
        {"exit 0", true, "", "", true},
        {"exit 3", true, "", "", false}, // an outside installer's code means nothing
    };
    InstallState& state = *installer.state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(installer.runInstall(script(c.script, c.waits), {}));
        ASSERT_TRUE(waitFor(state.finished));
        state.finished = false;
        EXPECT_FALSE(state.running);
        EXPECT_EQ(state.waiting, c.waiting);
        EXPECT_EQ(message(state), c.message);
        EXPECT_EQ(state.snapshot().lastLine, c.lastLine);
    }
    // The log keeps the whole output of the latest run only.
    ASSERT_TRUE(installer.runInstall(script("print " + x120 + "\nexit 2"), {}));
    ASSERT_TRUE(waitFor(state.finished));
    EXPECT_EQ(vlm::test::readFile(installer.logPath()), x120 + "\n");
}

// The window sleeps until woken: each new line wakes it with the line already
// kept, and the end once `finished` is set.
TEST_F(InstallerTest, WakesTheWindowForEachLineAndAtTheEnd) {
    InstallState& state = *installer.state();
    std::mutex seenMutex;
    std::vector<std::string> seen;
    state.wakeUp = [&] {
        const std::string line = state.snapshot().lastLine;
        std::lock_guard lock(seenMutex);
        seen.push_back(state.finished ? "end" : line);
    };
    ASSERT_TRUE(installer.runInstall(script("print first\nprint second"), {}));
    // The end's wake-up comes after `finished`: wait for it, not for the flag.
    const auto ended = [&] {
        std::lock_guard lock(seenMutex);
        return !seen.empty() && seen.back() == "end";
    };
    for (int i = 0; i < 1000 && !ended(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(seenMutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "end"}));
}

TEST_F(InstallerTest, StartFailuresKeepTheRunnersText) {
    vlm::test::writeFile(dir / "file", "");
    const std::string succeeds = pathUtf8(vlm::test::writeFakeTool(dir / "succeeds", ""));
    struct Case {
        std::filesystem::path log;
        std::vector<std::string> argv;
        const char* messageStart;
    };
    const Case cases[] = {
        {dir / "install.log", {pathUtf8(dir / "no-such-installer")}, "Could not start "},
        {dir / "file" / "install.log", {succeeds}, "Could not write "},
    };
    for (const Case& c : cases) {
        Installer failing(c.log);
        InstallState& state = *failing.state();
        ASSERT_TRUE(failing.runInstall({"Install", "", c.argv, false}, {}));
        ASSERT_TRUE(waitFor(state.finished));
        EXPECT_FALSE(state.running);
        EXPECT_EQ(message(state).rfind(c.messageStart, 0), 0u) << message(state);
    }
}

TEST_F(InstallerTest, StopLeavesTheInstallerRunning) {
    const std::filesystem::path pidFile = dir / "pid";
    const InstallAction slow = script("pid '" + pathUtf8(pidFile) + "'\nprint started\nsleep 30");
    InstallState& state = *installer.state();
    ASSERT_TRUE(installer.runInstall(slow, {}));
    EXPECT_FALSE(installer.runInstall(slow, {})); // one at a time
    const auto started = [&state] {
        return state.snapshot().lastLine == "started";
    };
    for (int i = 0; i < 1000 && !started(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(started());
    state.stop = true;
    ASSERT_TRUE(waitFor(state.finished));
    EXPECT_EQ(message(state), "Stopped watching.");

    const long pid = std::stol(vlm::test::readFile(pidFile));
    EXPECT_TRUE(vlm::test::processRuns(pid)) << "the installer should outlive the watch";
    vlm::test::endProcess(pid);
}

} // namespace
} // namespace vlm::launcher
