// How Windows children end: a build step's whole tree on a stop or when the
// launcher dies, an installer not at all. The program plays its own children
// ("tool-..." as the first argument).
#include "launcher/foundation/child_process.h"
#include "launcher/foundation/paths.h"
#include "support/test_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>
#include <windows.h>

namespace vlm::launcher {
namespace {

using namespace std::chrono_literals;

std::string ownProgram() {
    wchar_t name[MAX_PATH];
    GetModuleFileNameW(nullptr, name, MAX_PATH);
    return pathUtf8(name);
}

void writePid(const char* file, DWORD pid) {
    std::ofstream(file) << pid;
}

DWORD readPid(const std::filesystem::path& file) {
    DWORD pid = 0;
    for (int i = 0; i < 500 && pid == 0; ++i) {
        std::ifstream(file) >> pid;
        if (pid == 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    return pid;
}

// True when the process `pid` ends within `wait`.
bool endsWithin(DWORD pid, std::chrono::milliseconds wait) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) {
        return true; // gone already
    }
    const bool ended = WaitForSingleObject(process, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process, 1); // leave nothing behind
    }
    CloseHandle(process);
    return ended;
}

std::atomic<bool> breakSeen{false};

BOOL WINAPI noteBreak(DWORD event) {
    if (event == CTRL_BREAK_EVENT) {
        breakSeen = true;
        return TRUE;
    }
    return FALSE;
}

// tool-sleep FILE: writes its process id to FILE and sleeps.
// tool-tree FILE [ignore|polite]: starts tool-sleep FILE as its own child, says
// "started" once that runs, and sleeps; "ignore" ignores Ctrl+Break, "polite" ends on one, noting it in
// FILE.break. tool-orphan FILE: runs tool-tree FILE as a build step and dies while it runs.
int toolMode(int argc, char** argv) {
    const std::string_view mode = argv[1];
    const char* file = argc > 2 ? argv[2] : "";
    const std::string_view how = argc > 3 ? argv[3] : "";
    if (mode == "tool-sleep") {
        writePid(file, GetCurrentProcessId());
        Sleep(300000);
        return 0;
    }
    if (mode == "tool-tree") {
        if (how == "ignore") {
            SetConsoleCtrlHandler(nullptr, TRUE);
        } else if (how == "polite") {
            SetConsoleCtrlHandler(noteBreak, TRUE);
        }
        std::wstring line =
            L"\"" + utf8Path(ownProgram()).wstring() + L"\" tool-sleep \"" + utf8Path(file).wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &started) == 0) {
            return 2;
        }
        readPid(file);
        std::printf("started\n");
        std::fflush(stdout);
        for (int i = 0; i < 3000 && !breakSeen; ++i) {
            Sleep(100);
        }
        if (breakSeen) {
            std::ofstream(std::string(file) + ".break") << "seen";
        }
        return 0;
    }
    if (mode == "tool-orphan") {
        std::thread([file] {
            const std::atomic<bool> never{false};
            std::string error;
            runProcess({ownProgram(), "tool-tree", file}, {}, {}, never, error);
        }).detach();
        readPid(file);
        TerminateProcess(GetCurrentProcess(), 9); // as a crash would end us
    }
    return 1;
}

// Runs this program in `mode` with nothing inherited and waits for its end: the
// exit code, or -1.
int runOwnMode(const std::string& mode, const std::filesystem::path& file) {
    std::wstring line = L"\"" + utf8Path(ownProgram()).wstring() + L"\" " + utf8Path(mode).wstring() +
                        L" \"" + file.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &started) == 0) {
        return -1;
    }
    DWORD code = 0;
    const bool ended = WaitForSingleObject(started.hProcess, 30000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(started.hProcess, &code) != 0;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

// Runs `args` as a build step and stops it once it says it started.
int runAndStop(const std::vector<std::string>& args, std::string& error) {
    std::atomic<bool> stop{false};
    return runProcess(
        args, {},
        [&](const std::string& line) {
            if (line == "started") {
                stop = true;
            }
        },
        stop, error, 1000ms);
}

TEST(WindowsChildren, AStopEndsTheWholeTreeOfABuildStep) {
    for (const char* how : {"", "ignore"}) {
        const test::TempDir dir;
        const std::filesystem::path pidFile = dir / "grandchild";
        std::string error;
        EXPECT_EQ(runAndStop({ownProgram(), "tool-tree", pathUtf8(pidFile), how}, error), -1) << how;
        EXPECT_EQ(error, "Cancelled.") << how;
        const DWORD grandchild = readPid(pidFile);
        ASSERT_NE(grandchild, 0u) << how;
        EXPECT_TRUE(endsWithin(grandchild, 2000ms)) << how;
    }
}

// Console tools are asked first, with the Ctrl+Break that a terminal would send.
TEST(WindowsChildren, AStopFirstSendsABuildStepCtrlBreak) {
    if (test::runsUnderWine()) {
        GTEST_SKIP()
            << "Wine 8 delivers no Ctrl+Break to a process group (the call fails), so only the forced "
               "end is seen";
    }
    const test::TempDir dir;
    const std::filesystem::path pidFile = dir / "grandchild";
    std::string error;
    EXPECT_EQ(runAndStop({ownProgram(), "tool-tree", pathUtf8(pidFile), "polite"}, error), -1);
    EXPECT_EQ(error, "Cancelled.");
    EXPECT_EQ(test::readFile(dir / "grandchild.break"), "seen");
}

TEST(WindowsChildren, NothingOfABuildStepOutlivesTheLauncher) {
    const test::TempDir dir;
    const std::filesystem::path pidFile = dir / "grandchild";
    EXPECT_EQ(runOwnMode("tool-orphan", pidFile), 9);
    const DWORD grandchild = readPid(pidFile);
    ASSERT_NE(grandchild, 0u);
    EXPECT_TRUE(endsWithin(grandchild, 2000ms));
}

TEST(WindowsChildren, AStopOnlyStopsWatchingAnInstaller) {
    const test::TempDir dir;
    const std::filesystem::path pidFile = dir / "installer";
    std::atomic<bool> stop{false};
    std::string error;
    std::thread stopper([&] {
        readPid(pidFile);
        stop = true;
    });
    EXPECT_EQ(runProcessToFile({ownProgram(), "tool-sleep", pathUtf8(pidFile)}, {}, dir / "install.log", {},
                               stop, error),
              -1);
    stopper.join();
    EXPECT_EQ(error, "Stopped watching.");
    const DWORD installer = readPid(pidFile);
    ASSERT_NE(installer, 0u);
    EXPECT_FALSE(endsWithin(installer, 300ms));
}

} // namespace
} // namespace vlm::launcher

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]).starts_with("tool-")) {
        return vlm::launcher::toolMode(argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
