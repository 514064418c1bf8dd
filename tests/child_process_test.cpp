#include "launcher/child_process.h"
#include "launcher/paths.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"

#include <SDL3/SDL_thread.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <thread>
#ifndef _WIN32
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vlm::launcher {
namespace {

using namespace std::chrono_literals;
using test::ScopedVariable;
using test::TempDir;

std::vector<std::string> sh(const std::string& script) {
    return {"sh", "-c", script};
}

// What one run returned, said and delivered.
struct ChildRun {
    int code = 0;
    std::string error = "untouched";
    std::vector<std::string> lines;
};

LineCallback collectInto(ChildRun& run) {
    return [&run](const std::string& line) {
        run.lines.push_back(line);
    };
}

ChildRun run(const std::vector<std::string>& args, const ChildEnvironment& environment = {}) {
    ChildRun result;
    const std::atomic<bool> stop{false};
    result.code = runProcess(args, environment, collectInto(result), stop, result.error);
    return result;
}

ChildRun runToFile(const std::vector<std::string>& args, const std::filesystem::path& log) {
    ChildRun result;
    const std::atomic<bool> stop{false};
    result.code = runProcessToFile(args, {}, log, collectInto(result), stop, result.error);
    return result;
}

// Raises a stop flag from its own thread once asked to, as the window's thread
// does while the pipeline's worker runs the child.
class StopFromAnotherThread {
public:
    explicit StopFromAnotherThread(std::atomic<bool>& stop)
        : worker([this, &stop] {
              while (!asked.load()) {
                  std::this_thread::sleep_for(1ms);
              }
              stop.store(true);
          }) {}
    ~StopFromAnotherThread() {
        asked.store(true);
        worker.join();
    }
    StopFromAnotherThread(const StopFromAnotherThread&) = delete;
    StopFromAnotherThread& operator=(const StopFromAnotherThread&) = delete;

    void ask() { asked.store(true); }

private:
    std::atomic<bool> asked{false};
    std::thread worker;
};

TEST(ChildProcess, OutputArrivesAsLines) {
    struct Case {
        const char* script;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"printf 'a\\r\\nb'", {"a", "b"}},
        {"printf '\\n\\n'", {}},
        {"printf 'no newline at the end'", {"no newline at the end"}},
        {"printf 'one\\rtwo\\r'", {"one", "two"}},
        {"printf 'x\\n\\r\\n\\ny\\n'", {"x", "y"}},
        {"echo out; echo err >&2; echo out again", {"out", "err", "out again"}},
        {"true", {}},
    };
    for (const Case& c : cases) {
        const ChildRun result = run(sh(c.script));
        EXPECT_EQ(result.code, 0) << c.script;
        EXPECT_EQ(result.lines, c.lines) << c.script;
        EXPECT_EQ(result.error, "untouched") << c.script;
    }
}

TEST(ChildProcess, ReturnsTheExitCodeAndReadsNothingFromStdin) {
    const ChildRun result = run(sh("read line && echo \"got $line\"; exit 3"));
    EXPECT_EQ(result.code, 3);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(result.error, "untouched");
}

TEST(ChildProcess, ChattyOutputArrivesCompleteAndInOrder) {
    const ChildRun result = run({"seq", "1", "1000000"});
    ASSERT_EQ(result.code, 0);
    ASSERT_EQ(result.lines.size(), 1000000u);
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        ASSERT_EQ(result.lines[i], std::to_string(i + 1));
    }
}

TEST(ChildProcess, VeryLongUnterminatedLineIsDeliveredWhole) {
    const ChildRun result = run(sh("head -c 3000000 /dev/zero | tr '\\0' x"));
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0], std::string(3000000, 'x'));
}

TEST(ChildProcess, ALineCallbackIsOptional) {
    std::string error;
    const std::atomic<bool> stop{false};
    EXPECT_EQ(runProcess(sh("echo dropped; exit 5"), {}, {}, stop, error), 5);
}

TEST(ChildProcess, FailuresAreReportedAsText) {
    TempDir dir;
    test::writeFile(dir / "not-a-folder", "");
    const std::atomic<bool> stop{false};
    struct Case {
        std::vector<std::string> args;
        bool toFile;
        std::string errorStart;
    };
    const std::string unwritable = (dir / "not-a-folder" / "install.log").string();
    const Case cases[] = {
        {{}, false, "Nothing to run."},
        {{}, true, "Nothing to run."},
        {{"/nonexistent/vlm-tool", "--version"}, false, "Could not start /nonexistent/vlm-tool: "},
        {{"vlm-no-such-program"}, false, "Could not start vlm-no-such-program: "},
        {{"vlm-no-such-program"}, true, "Could not start vlm-no-such-program: "},
        {{"true"}, false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const int code = c.toFile ? runProcessToFile(c.args, {}, dir / "log.txt", {}, stop, error)
                                  : runProcess(c.args, {}, {}, stop, error);
        EXPECT_EQ(code, c.errorStart.empty() ? 0 : -1) << c.errorStart;
        EXPECT_TRUE(error.starts_with(c.errorStart)) << error;
        EXPECT_EQ(error.empty(), c.errorStart.empty()) << error;
    }

    std::string error;
    EXPECT_EQ(runProcessToFile({"true"}, {}, unwritable, {}, stop, error), -1);
    EXPECT_TRUE(error.starts_with("Could not write " + unwritable + ": ")) << error;
    EXPECT_GT(error.size(), ("Could not write " + unwritable + ": ").size());
}

TEST(ChildProcess, BareNamesAreLookedUpInTheExtraFoldersFirst) {
    TempDir dir;
    test::writeScript(dir / "first" / "vlm-which", "echo first\n");
    test::writeScript(dir / "second" / "vlm-which", "echo second\n");
    test::writeScript(dir / "second" / "printf", "echo ours\n");
    std::filesystem::create_directories(dir / "first" / "vlm-folder");
    test::writeScript(dir / "second" / "vlm-folder", "echo file\n");
    const std::string first = (dir / "first").string();
    const std::string second = (dir / "second").string();

    struct Case {
        std::vector<std::string> paths;
        std::string program;
        std::string line;
    };
    const Case cases[] = {
        {{first, second}, "vlm-which", "first"},
        {{second, first}, "vlm-which", "second"},
        {{"", second}, "vlm-which", "second"},
        {{second}, "printf", "ours"},            // before the inherited PATH
        {{first, second}, "vlm-folder", "file"}, // a folder of that name is no program
        {{}, "printf", "inherited"},
    };
    for (const Case& c : cases) {
        const ChildRun result = run({c.program, "inherited"}, {c.paths, {}});
        EXPECT_EQ(result.code, 0) << c.program;
        EXPECT_EQ(result.lines, std::vector<std::string>{c.line}) << c.program;
    }
}

TEST(ChildProcess, ProgramsWithAFolderPartAreNotSearched) {
    TempDir dir;
    test::writeScript(dir / "bin" / "tool", "echo searched\n");
    test::writeScript(dir / "tool", "echo direct\n");
    const ChildRun result = run({(dir / "tool").string()}, {{(dir / "bin").string()}, {}});
    EXPECT_EQ(result.lines, std::vector<std::string>{"direct"});
}

std::vector<std::string> assignmentsOf(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.starts_with(name + "="); });
    return found;
}

TEST(ChildProcess, ChildEnvironmentHoldsEachVariableOnce) {
    const ScopedVariable inherited("VLM_INHERITED", "yes");
    const ChildEnvironment environment{
        {"/vlm/tools", "/vlm/more"},
        {{"VLM_CHOICE", "early"}, {"NINJA_STATUS", "[%f/%t] "}, {"VLM_CHOICE", "late"}}};
    const ChildRun result = run({"env"}, environment);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(assignmentsOf(result.lines, "PATH"),
              std::vector<std::string>{"PATH=" + joinedPath(environment.paths)});
    EXPECT_EQ(assignmentsOf(result.lines, "VLM_CHOICE"), std::vector<std::string>{"VLM_CHOICE=late"});
    EXPECT_EQ(assignmentsOf(result.lines, "NINJA_STATUS"), std::vector<std::string>{"NINJA_STATUS=[%f/%t] "});
    EXPECT_EQ(assignmentsOf(result.lines, "VLM_INHERITED"), std::vector<std::string>{"VLM_INHERITED=yes"});

    const ChildRun overridden = run({"/usr/bin/env"}, {{"/vlm/tools"}, {{"PATH", "/only/this"}}});
    EXPECT_EQ(assignmentsOf(overridden.lines, "PATH"), std::vector<std::string>{"PATH=/only/this"});
}

TEST(ChildProcess, JoinedPathPutsTheExtraFoldersFirst) {
    const ScopedVariable path("PATH", "/usr/bin:/bin");
    EXPECT_EQ(joinedPath({}), "/usr/bin:/bin");
    EXPECT_EQ(joinedPath({"/a", "/b c"}), "/a:/b c:/usr/bin:/bin");

    const ScopedVariable noPath("PATH", std::nullopt);
    EXPECT_EQ(joinedPath({"/a"}), "/a:");
    EXPECT_EQ(joinedPath({}), "");
}

#ifdef _WIN32
TEST(ChildProcess, BareNamesFindWindowsProgramsWithoutTheirExtension) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tools");
    std::filesystem::copy_file(test::launcherExe(), dir / "tools" / "vlm-copy.exe");
    test::writeFile(dir / "tools" / "vlm-batch.bat", "@echo ran\r\n");
    const std::string tools = pathUtf8(dir / "tools");
    EXPECT_EQ(findOnSearchPath("vlm-copy", tools), dir / "tools" / "vlm-copy.exe");
    EXPECT_EQ(findOnSearchPath("vlm-batch", tools), std::nullopt) << "batch files would reparse arguments";
    // Started from the child's own search path, not the launcher's.
    const ChildRun result = run({"vlm-copy", "--no-such-option"}, {{tools}, {}});
    EXPECT_EQ(result.error, "untouched");
    EXPECT_NE(result.code, -1);
}
#endif

TEST(ChildProcess, ExtraToolDirsEndInTheHomeFolder) {
    struct Case {
        std::optional<std::string> home;
        std::optional<std::string> userProfile;
        std::vector<std::string> tail;
    };
#ifdef _WIN32
    const std::vector<std::string> fixed = {"C:\\Program Files\\CMake\\bin"};
    const Case cases[] = {
        {"/home/unix-tools", "C:\\Users\\player", {"C:\\Users\\player\\scoop\\shims"}},
        {"C:\\Users\\home", std::nullopt, {"C:\\Users\\home\\scoop\\shims"}},
        {std::nullopt, "", {}},
        {std::nullopt, std::nullopt, {}},
    };
#else
    const std::vector<std::string> fixed = {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin"};
    const Case cases[] = {
        {"/home/player", "/ignored", {"/home/player/.local/bin"}},
        {std::nullopt, "/users/player", {"/users/player/.local/bin"}},
        {"", std::nullopt, {}}, // never a folder relative to where we run
        {std::nullopt, std::nullopt, {}},
    };
#endif
    for (const Case& c : cases) {
        const ScopedVariable home("HOME", c.home);
        const ScopedVariable userProfile("USERPROFILE", c.userProfile);
        std::vector<std::string> expected = fixed;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(extraToolDirs(), expected) << c.home.value_or("(unset)");
    }
}

TEST(ChildProcess, ProbeKeepsTheFirstNonBlankLineOfASuccessfulRun) {
    struct Case {
        std::vector<std::string> args;
        std::string answer;
    };
    const Case cases[] = {
        {sh("echo; echo ' \t '; echo 'tool 1.2.3'; echo later"), "tool 1.2.3"},
        {sh("printf '  spaced 2 \\n'"), "  spaced 2 "},
        {sh("echo 'tool 9.9' >&2"), "tool 9.9"},
        {sh("echo 'tool 1.2.3'; exit 1"), ""},
        {sh("exit 0"), ""},
        {{"vlm-no-such-program", "--version"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probeOutput(c.args, {}), c.answer) << (c.args.empty() ? "(nothing)" : c.args.back());
    }
}

TEST(ChildProcess, StopEndsTheChildPolitely) {
    std::atomic<bool> stop{false};
    StopFromAnotherThread stopper(stop);
    ChildRun result;
    const auto start = std::chrono::steady_clock::now();
    result.code = runProcess(
        sh("echo started; sleep 30; echo finished"), {},
        [&](const std::string& line) {
            result.lines.push_back(line);
            stopper.ask();
        },
        stop, result.error);
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.error, "Cancelled.");
    EXPECT_EQ(result.lines, std::vector<std::string>{"started"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "a polite stop needs no forced kill";
}

TEST(ChildProcess, StopKillsAChildThatIgnoresItAfterFiveSeconds) {
    EXPECT_EQ(kStopGrace, 5s);
    // A shorter grace than the launcher's keeps the test quick; the rule is the same.
    constexpr auto grace = 300ms;
    std::atomic<bool> stop{false};
    StopFromAnotherThread stopper(stop);
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const int code = runProcess(
        sh("trap '' TERM; echo started; while :; do sleep 0.2; done"), {},
        [&](const std::string&) { stopper.ask(); }, stop, error, grace);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, -1);
    EXPECT_EQ(error, "Cancelled.");
    EXPECT_GE(elapsed, grace);
}

TEST(ChildProcess, StopRaisedBeforeTheStartCancelsAtOnce) {
    const std::atomic<bool> stop{true};
    std::string error;
    EXPECT_EQ(runProcess(sh("sleep 30"), {}, {}, stop, error), -1);
    EXPECT_EQ(error, "Cancelled.");
}

// Gone from /proc, or a zombie that only waits for its adopter to reap it.
bool processRuns(pid_t pid) {
    std::string status = test::readFile("/proc/" + std::to_string(pid) + "/status");
    return status.find("\nState:\t") != std::string::npos && status.find("\nState:\tZ") == std::string::npos;
}

// What a tool starts (a compiler wrapper, ninja under cmake) is in its process
// group, and a stop reaches the whole group, also once the tool itself has ended.
TEST(ChildProcess, StopEndsTheChildsOwnChildrenToo) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"polite", "sleep 300 & echo $! > \"$0\"; echo started; wait"},
        {"leader ends at once",
         "(trap '' TERM; exec sleep 300) & echo $! > \"$0\"; echo started; trap 'exit 0' TERM; wait"},
        {"all ignore the stop",
         "(trap '' TERM; exec sleep 300) & echo $! > \"$0\"; trap '' TERM; echo started; "
         "while :; do sleep 0.1; done"},
    };
    for (const auto& [name, script] : cases) {
        const test::TempDir dir;
        const std::filesystem::path pidFile = dir / "grandchild";
        std::atomic<bool> stop{false};
        StopFromAnotherThread stopper(stop);
        std::string error;
        const int code = runProcess(
            {"sh", "-c", script, pidFile.string()}, {}, [&](const std::string&) { stopper.ask(); }, stop,
            error, 300ms);
        EXPECT_EQ(code, -1) << name;
        EXPECT_EQ(error, "Cancelled.") << name;
        pid_t grandchild = 0;
        std::ifstream(pidFile) >> grandchild;
        ASSERT_GT(grandchild, 0) << name;
        for (int i = 0; i < 100 && processRuns(grandchild); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(processRuns(grandchild)) << name;
    }
}

#ifndef _WIN32 // POSIX signal dispositions
// Children start with the default handling of every signal and none blocked,
// whatever the launcher ignores or blocks.
TEST(ChildProcess, ChildrenGetDefaultSignalHandling) {
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    sigset_t blocked;
    sigset_t mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &mask);

    ChildRun result;
    const std::atomic<bool> never{false};
    result.code = runProcess(
        {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {},
        [&](const std::string& line) { result.lines.push_back(line); }, never, result.error);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(result.code, 0) << result.error;
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[0], "SigBlk:\t0000000000000000");
    // The C library's own real-time signals may show as ignored; ours may not.
    const std::string& ignoredLine = result.lines[1];
    const unsigned long long ignored =
        std::stoull(ignoredLine.substr(ignoredLine.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << ignoredLine;
}
#endif

TEST(ChildProcess, StopReachesAChildThatClosedItsOutput) {
    std::atomic<bool> stop{false};
    StopFromAnotherThread stopper(stop);
    std::string error;
    const int code = runProcess(
        sh("echo started; exec sleep 30 >&- 2>&-"), {}, [&](const std::string&) { stopper.ask(); }, stop,
        error);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(error, "Cancelled.");
}

TEST(ChildProcess, LogFileIsFollowedUntilTheChildExits) {
    TempDir dir;
    const std::filesystem::path log = dir / "nested" / "install.log";
    test::writeFile(log, "old content that must go\n");
    const ChildRun result =
        runToFile(sh("echo one; sleep 0.3; echo two >&2; seq 3 3000; printf 'tail'; exit 4"), log);
    EXPECT_EQ(result.code, 4);
    EXPECT_EQ(result.error, "untouched");
    ASSERT_EQ(result.lines.size(), 3001u);
    EXPECT_EQ(result.lines[0], "one");
    EXPECT_EQ(result.lines[1], "two");
    for (std::size_t i = 2; i < 3000; ++i) {
        ASSERT_EQ(result.lines[i], std::to_string(i + 1));
    }
    EXPECT_EQ(result.lines.back(), "tail");
    EXPECT_TRUE(test::readFile(log).starts_with("one\ntwo\n3\n"));
}

#ifndef _WIN32
// The id a child wrote to a file, killed and reaped when the test ends.
class ChildLeftRunning {
public:
    explicit ChildLeftRunning(std::filesystem::path pidFile) : pidFile(std::move(pidFile)) {}
    ~ChildLeftRunning() {
        if (const pid_t child = pid(); child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    ChildLeftRunning(const ChildLeftRunning&) = delete;
    ChildLeftRunning& operator=(const ChildLeftRunning&) = delete;

    pid_t pid() const {
        std::ifstream in(pidFile);
        pid_t child = 0;
        in >> child;
        return child;
    }

private:
    std::filesystem::path pidFile;
};

TEST(ChildProcess, StopWhileFollowingALogLeavesTheChildRunning) {
    TempDir dir;
    const ChildLeftRunning child(dir / "pid");
    std::atomic<bool> stop{false};
    StopFromAnotherThread stopper(stop);
    ChildRun result;
    result.code = runProcessToFile(
        sh("echo $$ > '" + (dir / "pid").string() + "'; echo waiting; exec sleep 30"), {},
        dir / "install.log",
        [&](const std::string& line) {
            result.lines.push_back(line);
            stopper.ask();
        },
        stop, result.error);
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.error, "Stopped watching.");
    EXPECT_EQ(result.lines, std::vector<std::string>{"waiting"});
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(kill(child.pid(), 0), 0) << "the child must still be running";
    EXPECT_EQ(waitpid(child.pid(), nullptr, WNOHANG), 0);
}

std::size_t openHandles() {
    std::error_code ignored;
    const std::filesystem::directory_iterator fds("/proc/self/fd", ignored);
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

TEST(ChildProcess, LeavesNoHandlesOrChildrenBehind) {
    TempDir dir;
    const std::size_t before = openHandles();
    const std::atomic<bool> stopped{true};
    for (int round = 0; round < 20; ++round) {
        std::string error;
        runProcess(sh("echo out; echo err >&2"), {}, {}, {false}, error);
        runProcess(sh("sleep 30"), {}, {}, stopped, error);
        runProcess({"vlm-no-such-program"}, {}, {}, {false}, error);
        runProcessToFile(sh("echo logged"), {}, dir / "install.log", {}, {false}, error);
        runProcessToFile({"vlm-no-such-program"}, {}, dir / "install.log", {}, {false}, error);
        probeOutput({"true"}, {});
    }
    EXPECT_EQ(openHandles(), before);
    const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
    const int reason = errno;
    EXPECT_EQ(reaped, -1);
    EXPECT_EQ(reason, ECHILD) << "every child has been reaped";
}

#endif

TEST(ChildProcess, ChildrenRunOnSeveralThreadsAtOnce) {
    std::vector<std::vector<std::string>> outputs(4);
    std::vector<std::thread> threads;
    for (std::vector<std::string>& output : outputs) {
        threads.emplace_back([&output] {
            std::string error;
            const std::atomic<bool> stop{false};
            runProcess(
                {"seq", "1", "5000"}, {}, [&output](const std::string& line) { output.push_back(line); },
                stop, error);
            SDL_CleanupTLS(); // SDL keeps an error buffer for each thread that calls it
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::vector<std::string>& output : outputs) {
        ASSERT_EQ(output.size(), 5000u);
        EXPECT_EQ(output.back(), "5000");
    }
}

TEST(ChildProcess, AChildReapedBySomeoneElseDoesNotHangTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no SIGCHLD";
#else
    // With SIGCHLD ignored the system reaps children itself, so no wait can succeed.
    TempDir dir;
    const auto previous = std::signal(SIGCHLD, SIG_IGN);
    const ChildRun live = run(sh("echo done"));
    const ChildRun followed = runToFile(sh("echo done"), dir / "install.log");
    std::signal(SIGCHLD, previous);
    for (const ChildRun& result : {live, followed}) {
        EXPECT_EQ(result.code, -1);
        EXPECT_TRUE(result.error.starts_with("Could not wait for sh: ")) << result.error;
        EXPECT_EQ(result.lines, std::vector<std::string>{"done"});
    }
#endif
}

} // namespace
} // namespace vlm::launcher
