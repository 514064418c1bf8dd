#include "launcher/foundation/child_process.h"
#include "launcher/foundation/paths.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"

#include <SDL3/SDL_thread.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vlm::launcher {
namespace {

using namespace std::chrono_literals;
using test::ScopedVariable;
using test::TempDir;

#ifdef _WIN32
constexpr char kSeparator = ';';
#else
constexpr char kSeparator = ':';
#endif

// Each test's stand-in tools, in a folder of their own.
class ChildProcess : public testing::Test {
protected:
    // A new tool doing `script`, as the arguments that run it.
    std::vector<std::string> tool(const std::string& script) {
        return {pathUtf8(test::writeFakeTool(dir / ("tool-" + std::to_string(++tools)), script))};
    }

    TempDir dir;

private:
    int tools = 0;
};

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

TEST_F(ChildProcess, OutputArrivesAsLines) {
    struct Case {
        const char* script;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {R"(write "a\r\nb")", {"a", "b"}},
        {R"(write "\n\n")", {}},
        {R"(write "no newline at the end")", {"no newline at the end"}},
        {R"(write "one\rtwo\r")", {"one", "two"}},
        {R"(write "x\n\r\n\ny\n")", {"x", "y"}},
        {"print out; error err; print out again", {"out", "err", "out again"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const ChildRun result = run(tool(c.script));
        EXPECT_EQ(result.code, 0) << c.script;
        EXPECT_EQ(result.lines, c.lines) << c.script;
        EXPECT_EQ(result.error, "untouched") << c.script;
    }
}

TEST_F(ChildProcess, ReturnsTheExitCodeAndReadsNothingFromStdin) {
    const ChildRun result = run(tool("stdin; exit 3"));
    EXPECT_EQ(result.code, 3);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(result.error, "untouched");
}

TEST_F(ChildProcess, ChattyOutputArrivesCompleteAndInOrder) {
    const ChildRun result = run(tool("count 1 1000000"));
    ASSERT_EQ(result.code, 0);
    ASSERT_EQ(result.lines.size(), 1000000u);
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        ASSERT_EQ(result.lines[i], std::to_string(i + 1));
    }
}

TEST_F(ChildProcess, VeryLongUnterminatedLineIsDeliveredWhole) {
    const ChildRun result = run(tool("repeat 3000000 x"));
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0], std::string(3000000, 'x'));
}

TEST_F(ChildProcess, ALineCallbackIsOptional) {
    std::string error;
    const std::atomic<bool> stop{false};
    EXPECT_EQ(runProcess(tool("print dropped; exit 5"), {}, {}, stop, error), 5);
}

TEST_F(ChildProcess, FailuresAreReportedAsText) {
    const std::vector<std::string> succeeds = tool("");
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
        {succeeds, false, ""},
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
    EXPECT_EQ(runProcessToFile(succeeds, {}, unwritable, {}, stop, error), -1);
    EXPECT_TRUE(error.starts_with("Could not write " + unwritable + ": ")) << error;
    EXPECT_GT(error.size(), ("Could not write " + unwritable + ": ").size());
}

TEST_F(ChildProcess, BareNamesAreLookedUpInTheExtraFoldersFirst) {
    test::writeFakeTool(dir / "first" / "vlm-which", "print first");
    test::writeFakeTool(dir / "second" / "vlm-which", "print second");
    test::writeFakeTool(dir / "second" / "vlm-tool", "print ours");
    test::writeFakeTool(dir / "inherited" / "vlm-tool", "print inherited");
    const std::filesystem::path shadow = test::writeFakeTool(dir / "second" / "vlm-folder", "print file");
    std::filesystem::create_directories(dir / "first" / shadow.filename());
    const std::string first = pathUtf8(dir / "first");
    const std::string second = pathUtf8(dir / "second");
    const ScopedVariable path("PATH", pathUtf8(dir / "inherited"));

    struct Case {
        std::vector<std::string> paths;
        std::string program;
        std::string line;
    };
    const Case cases[] = {
        {{first, second}, "vlm-which", "first"}, {{second, first}, "vlm-which", "second"},
        {{"", second}, "vlm-which", "second"},   {{second}, "vlm-tool", "ours"}, // before the inherited PATH
        {{first, second}, "vlm-folder", "file"}, // a folder of that name is no program
        {{}, "vlm-tool", "inherited"},
    };
    for (const Case& c : cases) {
        const ChildRun result = run({c.program}, {c.paths, {}});
        EXPECT_EQ(result.code, 0) << c.program;
        EXPECT_EQ(result.lines, std::vector<std::string>{c.line}) << c.program;
    }
}

TEST_F(ChildProcess, ProgramsWithAFolderPartAreNotSearched) {
    test::writeFakeTool(dir / "bin" / "vlm-tool", "print searched");
    const std::filesystem::path direct = test::writeFakeTool(dir / "vlm-tool", "print direct");
    const ChildRun result = run({pathUtf8(direct)}, {{pathUtf8(dir / "bin")}, {}});
    EXPECT_EQ(result.lines, std::vector<std::string>{"direct"});
}

std::vector<std::string> assignmentsOf(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.starts_with(name + "="); });
    return found;
}

TEST_F(ChildProcess, ChildEnvironmentHoldsEachVariableOnce) {
    const ScopedVariable inherited("VLM_INHERITED", "yes");
    const ChildEnvironment environment{
        {"/vlm/tools", "/vlm/more"},
        {{"VLM_CHOICE", "early"}, {"NINJA_STATUS", "[%f/%t] "}, {"VLM_CHOICE", "late"}}};
    const std::vector<std::string> env = tool("env");
    const ChildRun result = run(env, environment);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(assignmentsOf(result.lines, "PATH"),
              std::vector<std::string>{"PATH=" + joinedPath(environment.paths)});
    EXPECT_EQ(assignmentsOf(result.lines, "VLM_CHOICE"), std::vector<std::string>{"VLM_CHOICE=late"});
    EXPECT_EQ(assignmentsOf(result.lines, "NINJA_STATUS"), std::vector<std::string>{"NINJA_STATUS=[%f/%t] "});
    EXPECT_EQ(assignmentsOf(result.lines, "VLM_INHERITED"), std::vector<std::string>{"VLM_INHERITED=yes"});

    const ChildRun overridden = run(env, {{"/vlm/tools"}, {{"PATH", "/only/this"}}});
    EXPECT_EQ(assignmentsOf(overridden.lines, "PATH"), std::vector<std::string>{"PATH=/only/this"});
}

TEST_F(ChildProcess, RemovedVariablesAreNotInherited) {
    const ScopedVariable home("PYTHONHOME", "/elsewhere");
    const ScopedVariable kept("VLM_INHERITED", "yes");
    ChildEnvironment environment;
    environment.removed = {"PYTHONHOME", "VLM_NEVER_SET"};
    const ChildRun result = run(tool("env"), environment);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(assignmentsOf(result.lines, "PYTHONHOME"), std::vector<std::string>{});
    EXPECT_EQ(assignmentsOf(result.lines, "VLM_INHERITED"), std::vector<std::string>{"VLM_INHERITED=yes"});
}

TEST_F(ChildProcess, JoinedPathPutsTheExtraFoldersFirst) {
    const std::string inherited = std::string("/usr/bin") + kSeparator + "/bin";
    const ScopedVariable path("PATH", inherited);
    EXPECT_EQ(joinedPath({}), inherited);
    EXPECT_EQ(joinedPath({"/a", "/b c"}), std::string("/a") + kSeparator + "/b c" + kSeparator + inherited);

    const ScopedVariable noPath("PATH", std::nullopt);
    EXPECT_EQ(joinedPath({"/a"}), std::string("/a") + kSeparator);
    EXPECT_EQ(joinedPath({}), "");
}

#ifdef _WIN32
TEST_F(ChildProcess, BareNamesFindWindowsProgramsWithoutTheirExtension) {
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

TEST_F(ChildProcess, ExtraToolDirsEndInTheHomeFolder) {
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

TEST_F(ChildProcess, ProbeKeepsTheFirstNonBlankLineOfASuccessfulRun) {
    struct Case {
        std::vector<std::string> args;
        std::string answer;
    };
    const Case cases[] = {
        {tool(R"(print; print " \t "; print "tool 1.2.3"; print later)"), "tool 1.2.3"},
        {tool(R"(write "  spaced 2 \n")"), "  spaced 2 "},
        {tool(R"(error "tool 9.9")"), "tool 9.9"},
        {tool(R"(print "tool 1.2.3"; exit 1)"), ""},
        {tool("exit 0"), ""},
        {{"vlm-no-such-program", "--version"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probeOutput(c.args, {}), c.answer) << (c.args.empty() ? "(nothing)" : c.args.back());
    }
}

TEST_F(ChildProcess, StopEndsTheChildPolitely) {
    std::atomic<bool> stop{false};
    StopFromAnotherThread stopper(stop);
    ChildRun result;
    const auto start = std::chrono::steady_clock::now();
    result.code = runProcess(
        tool("print started; sleep 30; print finished"), {},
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

TEST_F(ChildProcess, StopKillsAChildThatIgnoresItAfterFiveSeconds) {
    if (test::runsUnderWine()) {
        GTEST_SKIP() << "Wine delivers no Ctrl+Break to a process group, so a stop ends the tool at once";
    }
    EXPECT_EQ(kStopGrace, 5s);
    // A shorter grace than the launcher's keeps the test quick; the rule is the same.
    constexpr auto grace = 300ms;
    std::atomic<bool> stop{false};
    StopFromAnotherThread stopper(stop);
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const int code = runProcess(
        tool("ignore-stop; print started; sleep 300"), {}, [&](const std::string&) { stopper.ask(); }, stop,
        error, grace);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, -1);
    EXPECT_EQ(error, "Cancelled.");
    EXPECT_GE(elapsed, grace);
}

TEST_F(ChildProcess, StopRaisedBeforeTheStartCancelsAtOnce) {
    const std::atomic<bool> stop{true};
    std::string error;
    EXPECT_EQ(runProcess(tool("sleep 30"), {}, {}, stop, error), -1);
    EXPECT_EQ(error, "Cancelled.");
}

// What a tool starts (a compiler wrapper, ninja under cmake) is in its process
// group, and a stop reaches the whole group, also once the tool itself has ended.
TEST_F(ChildProcess, StopEndsTheChildsOwnChildrenToo) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"polite", "spawn $1; print started; sleep 300"},
        {"leader ends at once", "spawn $1 ignore-stop; print started; sleep 300"},
        {"all ignore the stop", "spawn $1 ignore-stop; ignore-stop; print started; sleep 300"},
    };
    for (const auto& [name, script] : cases) {
        const std::filesystem::path pidFile = dir / (std::string(name) + ".pid");
        std::atomic<bool> stop{false};
        StopFromAnotherThread stopper(stop);
        std::string error;
        std::vector<std::string> args = tool(script);
        args.push_back(pathUtf8(pidFile));
        const int code = runProcess(
            args, {}, [&](const std::string&) { stopper.ask(); }, stop, error, 300ms);
        EXPECT_EQ(code, -1) << name;
        EXPECT_EQ(error, "Cancelled.") << name;
        long grandchild = 0;
        std::ifstream(pidFile) >> grandchild;
        ASSERT_GT(grandchild, 0) << name;
        for (int i = 0; i < 100 && test::processRuns(grandchild); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(test::processRuns(grandchild)) << name;
    }
}

#ifdef __linux__
// A tool's helper that outlives the tool is handed to an init to reap, and some
// reap only seconds later. Here the test's process takes that init's place and
// never reaps: a stop must end once nothing of the group runs, not wait out the
// grace for the zombie. Its own process, as no other test must inherit orphans.
TEST_F(ChildProcess, StopEndsOnceOnlyUnreapedZombiesAreLeft) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> args{
        "sh", "-c", "echo $$; (trap 'sleep 0.3; exit 0' TERM; while :; do sleep 0.05; done) & wait"};
    EXPECT_EXIT(
        {
            ::prctl(PR_SET_CHILD_SUBREAPER, 1);
            // The stopper's thread ends before the exit, as a thread left running is a leak.
            const int outcome = [&args] {
                std::atomic<bool> stop{false};
                StopFromAnotherThread stopper(stop);
                long group = 0;
                std::string error;
                const auto start = std::chrono::steady_clock::now();
                runProcess(
                    args, {},
                    [&](const std::string& line) {
                        group = group == 0 ? std::atol(line.c_str()) : group;
                        stopper.ask();
                    },
                    stop, error, 20s);
                const bool zombieLeft = group > 0 && ::kill(static_cast<pid_t>(-group), 0) == 0;
                const bool waitedOutGrace = std::chrono::steady_clock::now() - start >= 10s;
                return !zombieLeft ? 2 : waitedOutGrace ? 1 : 0;
            }();
            std::exit(outcome);
        },
        testing::ExitedWithCode(0), "");
}
#endif

#ifndef _WIN32 // POSIX signal dispositions
// Children start with the default handling of every signal and none blocked,
// whatever the launcher ignores or blocks.
TEST_F(ChildProcess, ChildrenGetDefaultSignalHandling) {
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

TEST_F(ChildProcess, StopReachesAChildThatClosedItsOutput) {
    std::atomic<bool> stop{false};
    StopFromAnotherThread stopper(stop);
    std::string error;
    const int code = runProcess(
        tool("print started; close-output; sleep 30"), {}, [&](const std::string&) { stopper.ask(); }, stop,
        error);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(error, "Cancelled.");
}

TEST_F(ChildProcess, LogFileIsFollowedUntilTheChildExits) {
    const std::filesystem::path log = dir / "nested" / "install.log";
    test::writeFile(log, "old content that must go\n");
    const ChildRun result =
        runToFile(tool("print one; sleep 0.3; error two; count 3 3000; write tail; exit 4"), log);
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

// The id a child wrote to a file, ended when the test ends.
class ChildLeftRunning {
public:
    explicit ChildLeftRunning(std::filesystem::path pidFile) : pidFile(std::move(pidFile)) {}
    ~ChildLeftRunning() {
        if (const long child = pid(); child > 0) {
            test::endProcess(child);
        }
    }
    ChildLeftRunning(const ChildLeftRunning&) = delete;
    ChildLeftRunning& operator=(const ChildLeftRunning&) = delete;

    long pid() const {
        std::ifstream in(pidFile);
        long child = 0;
        in >> child;
        return child;
    }

private:
    std::filesystem::path pidFile;
};

TEST_F(ChildProcess, StopWhileFollowingALogLeavesTheChildRunning) {
    const ChildLeftRunning child(dir / "pid");
    std::atomic<bool> stop{false};
    StopFromAnotherThread stopper(stop);
    ChildRun result;
    result.code = runProcessToFile(
        tool("pid '" + pathUtf8(dir / "pid") + "'; print waiting; sleep 30"), {}, dir / "install.log",
        [&](const std::string& line) {
            result.lines.push_back(line);
            stopper.ask();
        },
        stop, result.error);
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.error, "Stopped watching.");
    EXPECT_EQ(result.lines, std::vector<std::string>{"waiting"});
    ASSERT_GT(child.pid(), 0);
    EXPECT_TRUE(test::processRuns(child.pid())) << "the child must still be running";
}

#if defined(_WIN32) || defined(__linux__)
// Open file descriptors, or on Windows handles of every kind.
std::size_t openHandles() {
#ifdef _WIN32
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
#else
    std::error_code ignored;
    const std::filesystem::directory_iterator fds("/proc/self/fd", ignored);
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
#endif
}

TEST_F(ChildProcess, LeavesNoHandlesOrChildrenBehind) {
    const std::vector<std::string> talks = tool("print out; error err");
    const std::vector<std::string> sleeps = tool("sleep 30");
    const std::vector<std::string> succeeds = tool("");
    const std::atomic<bool> stopped{true};
    std::size_t before = 0;
    // The first round may open what stays open for good (a thread's own handles).
    for (int round = 0; round < 21; ++round) {
        if (round == 1) {
            before = openHandles();
        }
        std::string error;
        runProcess(talks, {}, {}, {false}, error);
        runProcess(sleeps, {}, {}, stopped, error);
        runProcess({"vlm-no-such-program"}, {}, {}, {false}, error);
        runProcessToFile(talks, {}, dir / "install.log", {}, {false}, error);
        runProcessToFile({"vlm-no-such-program"}, {}, dir / "install.log", {}, {false}, error);
        probeOutput(succeeds, {});
    }
    EXPECT_EQ(openHandles(), before);
#ifndef _WIN32
    const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
    const int reason = errno;
    EXPECT_EQ(reaped, -1);
    EXPECT_EQ(reason, ECHILD) << "every child has been reaped";
#endif
}

#endif

TEST_F(ChildProcess, ChildrenRunOnSeveralThreadsAtOnce) {
    const std::vector<std::string> counts = tool("count 1 5000");
    std::vector<std::vector<std::string>> outputs(4);
    std::vector<std::thread> threads;
    for (std::vector<std::string>& output : outputs) {
        threads.emplace_back([&output, &counts] {
            std::string error;
            const std::atomic<bool> stop{false};
            runProcess(
                counts, {}, [&output](const std::string& line) { output.push_back(line); }, stop, error);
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

TEST_F(ChildProcess, AChildReapedBySomeoneElseDoesNotHangTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no SIGCHLD";
#else
    // With SIGCHLD ignored the system reaps children itself, so no wait can succeed.
    const std::vector<std::string> done = tool("print done");
    const auto previous = std::signal(SIGCHLD, SIG_IGN);
    const ChildRun live = run(done);
    const ChildRun followed = runToFile(done, dir / "install.log");
    std::signal(SIGCHLD, previous);
    for (const ChildRun& result : {live, followed}) {
        EXPECT_EQ(result.code, -1);
        EXPECT_TRUE(result.error.starts_with("Could not wait for " + done[0] + ": ")) << result.error;
        EXPECT_EQ(result.lines, std::vector<std::string>{"done"});
    }
#endif
}

} // namespace
} // namespace vlm::launcher
