#include "launcher/pipeline/build_failure.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace vlm::launcher {
namespace {

constexpr int kKilled = 128 + 9;
constexpr int kSegfault = 128 + 11;
constexpr int kTerminated = 128 + 15;

SystemFacts machine() {
    SystemFacts facts;
    facts.jobs = 16;
    facts.processors = 16;
    facts.memoryBytes = std::uint64_t{16} << 30;
    facts.folder = "/home/player/Velmora/source/build/game";
    facts.freeBytes = 120'000'000;
    return facts;
}

// What Ninja prints around a failed compile of one generated file.
std::vector<std::string> ninjaFailed(const std::string& command, const std::vector<std::string>& output) {
    std::vector<std::string> lines = {
        "[412/5120] Building CXX object src/runtime/CMakeFiles/vlm.dir/game.cpp.o",
        "FAILED: src/runtime/CMakeFiles/vlm.dir/game.cpp.o", command};
    lines.insert(lines.end(), output.begin(), output.end());
    lines.emplace_back("ninja: build stopped: subcommand failed.");
    return lines;
}

const std::string kCompile = "/usr/bin/c++ -O2 -Werror=return-type -c game.cpp -o game.cpp.o";

struct Case {
    const char* name;
    int exitCode;
    std::vector<std::string> lines;
    FailureKind kind;
    FailureAction action;
    const char* missing = "";  // for a missing piece
    const char* tool = "";     // the Tools row, or the crashed tool
    const char* evidence = ""; // the line that showed it; "" when the exit did
};

// Named in test listings by its case, not by its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ClassifyTable : public ::testing::TestWithParam<Case> {};

TEST_P(ClassifyTable, FindsTheCauseAndItsWayOut) {
    const Case& c = GetParam();
    const FailureCause found = classifyFailure(c.exitCode, "ninja", c.lines, machine());
    EXPECT_EQ(failureKindName(found.kind), std::string(failureKindName(c.kind)));
    EXPECT_EQ(static_cast<int>(found.action), static_cast<int>(c.action));
    EXPECT_EQ(found.missing, c.missing);
    if (c.kind != FailureKind::Unknown || !found.cause.empty()) {
        EXPECT_EQ(found.tool, c.tool);
    }
    EXPECT_EQ(found.evidence, c.evidence);
}

const Case kCases[] = {
    // Out of memory.
    {"GccDriverAfterOomKiller", 1,
     ninjaFailed(kCompile,
                 {"c++: fatal error: Killed signal terminated program cc1plus", "compilation terminated."}),
     FailureKind::OutOfMemory, FailureAction::BuildWithFewerJobs, "", "",
     "c++: fatal error: Killed signal terminated program cc1plus"},
    {"ClangDriverKilled", 1, ninjaFailed(kCompile, {"clang++: error: unable to execute command: Killed"}),
     FailureKind::OutOfMemory, FailureAction::BuildWithFewerJobs, "", "",
     "clang++: error: unable to execute command: Killed"},
    {"ShellReportsKilled", 1, ninjaFailed(kCompile, {"Killed"}), FailureKind::OutOfMemory,
     FailureAction::BuildWithFewerJobs, "", "", "Killed"},
    {"BashNamesTheKilledProcess", 1,
     ninjaFailed(kCompile, {"/bin/sh: line 1: 48213 Killed                  /usr/bin/c++ -c game.cpp"}),
     FailureKind::OutOfMemory, FailureAction::BuildWithFewerJobs, "", "",
     "/bin/sh: line 1: 48213 Killed                  /usr/bin/c++ -c game.cpp"},
    {"GccVirtualMemory", 1, ninjaFailed(kCompile, {"virtual memory exhausted: Cannot allocate memory"}),
     FailureKind::OutOfMemory, FailureAction::BuildWithFewerJobs, "", "",
     "virtual memory exhausted: Cannot allocate memory"},
    {"GccAllocating", 1,
     ninjaFailed(kCompile,
                 {"cc1plus: out of memory allocating 65536 bytes after a total of 3145728000 bytes"}),
     FailureKind::OutOfMemory, FailureAction::BuildWithFewerJobs, "", "",
     "cc1plus: out of memory allocating 65536 bytes after a total of 3145728000 bytes"},
    {"MsvcHeapSpace",
     2,
     {"game.cpp(1): fatal error C1060: compiler is out of heap space"},
     FailureKind::OutOfMemory,
     FailureAction::BuildWithFewerJobs,
     "",
     "",
     "game.cpp(1): fatal error C1060: compiler is out of heap space"},
    {"MsvcHeapSpacePassTwo",
     2,
     {"cl : Command line error D8040 : error creating or communicating with child process",
      "fatal error C1002: compiler is out of heap space in pass 2"},
     FailureKind::OutOfMemory,
     FailureAction::BuildWithFewerJobs,
     "",
     "",
     "fatal error C1002: compiler is out of heap space in pass 2"},
    {"LldOutOfMemory", 1, ninjaFailed("ld.lld -o vlm", {"LLVM ERROR: out of memory"}),
     FailureKind::OutOfMemory, FailureAction::BuildWithFewerJobs, "", "", "LLVM ERROR: out of memory"},
    {"ExitOfTheOomKiller", kKilled, {}, FailureKind::OutOfMemory, FailureAction::BuildWithFewerJobs},

    // Disk full.
    {"GccWritingAssembly", 1,
     ninjaFailed(kCompile,
                 {"game.cpp:1: fatal error: error writing to /tmp/ccQ2x.s: No space left on device"}),
     FailureKind::DiskFull, FailureAction::OpenFolder, "", "",
     "game.cpp:1: fatal error: error writing to /tmp/ccQ2x.s: No space left on device"},
    {"LdFinalLink", 1, ninjaFailed("c++ -o vlm", {"/usr/bin/ld: final link failed: No space left on device"}),
     FailureKind::DiskFull, FailureAction::OpenFolder, "", "",
     "/usr/bin/ld: final link failed: No space left on device"},
    {"WindowsDisk",
     1,
     {"LINK : fatal error LNK1180: insufficient disk space to complete link"},
     FailureKind::DiskFull,
     FailureAction::OpenFolder,
     "",
     "",
     "LINK : fatal error LNK1180: insufficient disk space to complete link"},
    {"WindowsCopy",
     1,
     {"error: There is not enough space on the disk."},
     FailureKind::DiskFull,
     FailureAction::OpenFolder,
     "",
     "",
     "error: There is not enough space on the disk."},

    // A missing piece.
    {"GccHeader", 1,
     ninjaFailed(kCompile, {"game.cpp:3:10: fatal error: SDL3/SDL.h: No such file or directory",
                            "    3 | #include <SDL3/SDL.h>", "compilation terminated."}),
     FailureKind::MissingPiece, FailureAction::CheckTools, "SDL3/SDL.h", "SDL3",
     "game.cpp:3:10: fatal error: SDL3/SDL.h: No such file or directory"},
    {"ClangHeader", 1,
     ninjaFailed(kCompile, {"movie.cpp:2:10: fatal error: 'libavcodec/avcodec.h' file not found"}),
     FailureKind::MissingPiece, FailureAction::CheckTools, "libavcodec/avcodec.h", "FFmpeg",
     "movie.cpp:2:10: fatal error: 'libavcodec/avcodec.h' file not found"},
    {"StandardHeader", 1, ninjaFailed(kCompile, {"game.cpp:1:10: fatal error: 'vector' file not found"}),
     FailureKind::MissingPiece, FailureAction::CheckTools, "vector", "C++ compiler",
     "game.cpp:1:10: fatal error: 'vector' file not found"},
    {"GameHeaderOfNoTool", 1,
     ninjaFailed(kCompile, {"game.cpp:4:10: fatal error: vlm/world.h: No such file or directory"}),
     FailureKind::MissingPiece, FailureAction::None, "vlm/world.h", "",
     "game.cpp:4:10: fatal error: vlm/world.h: No such file or directory"},
    {"MsvcInclude",
     2,
     {"game.cpp(3): fatal error C1083: Cannot open include file: 'SDL3/SDL.h': No such file or directory"},
     FailureKind::MissingPiece,
     FailureAction::CheckTools,
     "SDL3/SDL.h",
     "SDL3",
     "game.cpp(3): fatal error C1083: Cannot open include file: 'SDL3/SDL.h': No such file or directory"},
    {"GnuLd", 1,
     ninjaFailed("c++ -o vlm", {"/usr/bin/ld: cannot find -lSDL3: No such file or directory",
                                "collect2: error: ld returned 1 exit status"}),
     FailureKind::MissingPiece, FailureAction::CheckTools, "-lSDL3", "SDL3",
     "/usr/bin/ld: cannot find -lSDL3: No such file or directory"},
    {"Lld", 1, ninjaFailed("c++ -fuse-ld=lld -o vlm", {"ld.lld: error: unable to find library -lavformat"}),
     FailureKind::MissingPiece, FailureAction::CheckTools, "-lavformat", "FFmpeg",
     "ld.lld: error: unable to find library -lavformat"},
    {"MsvcLinker",
     2,
     {"LINK : fatal error LNK1104: cannot open file 'SDL3.lib'"},
     FailureKind::MissingPiece,
     FailureAction::CheckTools,
     "SDL3.lib",
     "SDL3",
     "LINK : fatal error LNK1104: cannot open file 'SDL3.lib'"},
    {"CMakeFindModule",
     1,
     {"CMake Error at /usr/share/cmake-3.25/Modules/FindPackageHandleStandardArgs.cmake:230 (message):",
      "  Could NOT find Python3 (missing: Python3_EXECUTABLE Interpreter)"},
     FailureKind::MissingPiece,
     FailureAction::CheckTools,
     "Python3",
     "Python",
     "  Could NOT find Python3 (missing: Python3_EXECUTABLE Interpreter)"},
    {"CMakeConfigPackage",
     1,
     {"CMake Error at CMakeLists.txt:40 (find_package):",
      "  Could not find a package configuration file provided by \"SDL3\" with any of"},
     FailureKind::MissingPiece,
     FailureAction::CheckTools,
     "SDL3",
     "SDL3",
     "  Could not find a package configuration file provided by \"SDL3\" with any of"},
    {"PkgConfig",
     1,
     {"Package libavcodec was not found in the pkg-config search path.",
      "Perhaps you should add the directory containing `libavcodec.pc'"},
     FailureKind::MissingPiece,
     FailureAction::CheckTools,
     "libavcodec",
     "FFmpeg",
     "Package libavcodec was not found in the pkg-config search path."},
    {"PkgConfigThroughCMake",
     1,
     {"-- Checking for module 'sdl3'", "--   Package 'sdl3', required by 'virtual:world', not found",
      "CMake Error at /usr/share/cmake-3.25/Modules/FindPkgConfig.cmake:607 (message):",
      "  A required package was not found"},
     FailureKind::MissingPiece,
     FailureAction::CheckTools,
     "sdl3",
     "SDL3",
     "--   Package 'sdl3', required by 'virtual:world', not found"},

    // A crashed tool.
    {"GccInternalError", 1,
     ninjaFailed(kCompile, {"game.cpp:812:1: internal compiler error: Segmentation fault",
                            "Please submit a full bug report, with preprocessed source."}),
     FailureKind::ToolCrashed, FailureAction::CopyReport, "", "The compiler",
     "game.cpp:812:1: internal compiler error: Segmentation fault"},
    {"ClangFrontend", 1,
     ninjaFailed(kCompile,
                 {"clang++: error: clang frontend command failed due to signal (use -v to see invocation)"}),
     FailureKind::ToolCrashed, FailureAction::CopyReport, "", "The compiler",
     "clang++: error: clang frontend command failed due to signal (use -v to see invocation)"},
    {"MsvcInternalError",
     2,
     {"game.cpp(90): fatal error C1001: Internal compiler error."},
     FailureKind::ToolCrashed,
     FailureAction::CopyReport,
     "",
     "The compiler",
     "game.cpp(90): fatal error C1001: Internal compiler error."},
    {"ShellReportsSegfault", 1, ninjaFailed(kCompile, {"Segmentation fault (core dumped)"}),
     FailureKind::ToolCrashed, FailureAction::CopyReport, "", "c++", "Segmentation fault (core dumped)"},
    {"MacShellIllegalInstruction", 1, ninjaFailed(kCompile, {"Illegal instruction: 4"}),
     FailureKind::ToolCrashed, FailureAction::CopyReport, "", "c++", "Illegal instruction: 4"},
    {"ToolEndedBySegfault",
     kSegfault,
     {"Translating 1,024 functions"},
     FailureKind::ToolCrashed,
     FailureAction::CopyReport,
     "",
     "ninja"},
    {"WindowsAccessViolation",
     static_cast<int>(0xC0000005U),
     {},
     FailureKind::ToolCrashed,
     FailureAction::CopyReport,
     "",
     "ninja"},

    // Stopped from outside.
    {"NinjaInterrupted",
     130,
     {"ninja: build stopped: interrupted by user."},
     FailureKind::Interrupted,
     FailureAction::None,
     "",
     "",
     "ninja: build stopped: interrupted by user."},
    {"Terminated", kTerminated, {}, FailureKind::Interrupted, FailureAction::None},

    // Look-alikes: nothing recognised, the first error line is the cause.
    {"SourceNamedOutOfMemory",
     1,
     {"[3/9] Building CXX object src/CMakeFiles/vlm.dir/out_of_memory.cpp.o",
      "FAILED: src/CMakeFiles/vlm.dir/out_of_memory.cpp.o", "c++ -c out_of_memory.cpp",
      "out_of_memory.cpp:7:5: error: 'reserve' was not declared in this scope",
      "out_of_memory.cpp:9:1: error: expected ';' before '}' token"},
     FailureKind::Unknown,
     FailureAction::None,
     "",
     "",
     "out_of_memory.cpp:7:5: error: 'reserve' was not declared in this scope"},
    {"WarningMentionsKilled",
     1,
     {"actor.cpp:12:10: warning: unused variable 'killed' [-Wunused-variable]",
      "actor.cpp:30:3: warning: Killed actors are never freed [-W#warnings]",
      "actor.cpp:40:1: error: no return statement in function returning non-void [-Werror=return-type]"},
     FailureKind::Unknown,
     FailureAction::None,
     "",
     "",
     "actor.cpp:40:1: error: no return statement in function returning non-void [-Werror=return-type]"},
    {"OptionalPackagesCMakeDidNotFind",
     1,
     {"-- Could NOT find PkgConfig (missing: PKG_CONFIG_EXECUTABLE)", "-- Checking for module 'libavcodec'",
      "--   Package 'libavcodec', required by 'virtual:world', not found",
      "CMake Error at CMakeLists.txt:9 (message):", "  broken on purpose"},
     FailureKind::Unknown,
     FailureAction::None,
     "",
     "",
     "CMake Error at CMakeLists.txt:9 (message):"},
    {"CMakeError",
     1,
     {"-- Configuring incomplete, errors occurred!", "CMake Error at CMakeLists.txt:9 (message):"},
     FailureKind::Unknown,
     FailureAction::None,
     "",
     "",
     "CMake Error at CMakeLists.txt:9 (message):"},
    {"WerrorFlagIsNoErrorLine",
     1,
     {"c++ -Werror -c a.cpp", "src/error/a.cpp failed", "2 errors generated."},
     FailureKind::Unknown,
     FailureAction::None},
    {"HeaderNamedSegfault", 1,
     ninjaFailed(kCompile, {"game.cpp:1:10: error: #include nested depth 200 exceeds maximum",
                            "note: Segmentation fault handler installed", "Killed actors: 3"}),
     FailureKind::Unknown, FailureAction::None, "", "",
     "game.cpp:1:10: error: #include nested depth 200 exceeds maximum"},
    {"NonSignalExit", 200, {}, FailureKind::Unknown, FailureAction::None},
};

INSTANTIATE_TEST_SUITE_P(Tools, ClassifyTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClassifyFailure, OutOfMemoryCountsTheJobsAndTheMemory) {
    struct Row {
        std::int32_t jobs;
        std::int32_t processors;
        bool automatic;
        std::int32_t retry;
        FailureAction action;
        bool saysMemorySetTheCount;
    };
    const Row rows[] = {
        {16, 16, false, 8, FailureAction::BuildWithFewerJobs, false},
        {3, 16, false, 1, FailureAction::BuildWithFewerJobs, false},
        {6, 16, true, 3, FailureAction::BuildWithFewerJobs, true},
        {16, 16, true, 8, FailureAction::BuildWithFewerJobs, false},
        {1, 16, true, 1, FailureAction::None, false},
    };
    for (const Row& row : rows) {
        SystemFacts facts = machine();
        facts.jobs = row.jobs;
        facts.processors = row.processors;
        facts.automaticJobs = row.automatic;
        const FailureCause found = classifyFailure(kKilled, "c++", {}, facts);
        SCOPED_TRACE(found.cause);
        EXPECT_EQ(found.retryJobs, row.retry);
        EXPECT_EQ(static_cast<int>(found.action), static_cast<int>(row.action));
        EXPECT_NE(found.cause.find(std::to_string(row.jobs) + " compile job"), std::string::npos);
        EXPECT_NE(found.cause.find(" ran at once on its 16 GB."), std::string::npos);
        EXPECT_EQ(found.cause.find("not the 16 processors") != std::string::npos, row.saysMemorySetTheCount);
        if (row.action == FailureAction::BuildWithFewerJobs) {
            EXPECT_NE(found.cause.find("Build again with " + std::to_string(row.retry) +
                                       (row.retry == 1 ? " job;" : " jobs;")),
                      std::string::npos);
        }
    }
}

TEST(ClassifyFailure, DiskFullNamesTheFolderWhatIsFreeAndWhatIsNeeded) {
    SystemFacts facts = machine();
    facts.neededBytes = 9'500'000'000;
    const std::vector<std::string> lines = {"ninja: error: mkdir(obj): No space left on device"};
    EXPECT_EQ(
        classifyFailure(1, "ninja", lines, facts).cause,
        "The disk is full: /home/player/Velmora/source/build/game has 0.12 GB free, and a build needs about "
        "9.50 GB. Free some space there, then build again.");
    EXPECT_EQ(
        classifyMessage("Could not write /ws/Extracted_Usa/DATA.BIN: No space left on device", facts).kind,
        FailureKind::DiskFull);
    facts.freeBytes = 0; // known to be nothing, which is not the same as unknown
    facts.neededBytes = 0;
    EXPECT_EQ(
        classifyFailure(1, "ninja", lines, facts).cause,
        "The disk is full: /home/player/Velmora/source/build/game has 0.00 GB free. Free some space there, "
        "then build again.");
    facts.freeBytes.reset();
    EXPECT_EQ(
        classifyFailure(1, "ninja", lines, facts).cause,
        "The disk is full where /home/player/Velmora/source/build/game lies. Free some space there, then "
        "build again.");
    EXPECT_EQ(classifyMessage("Could not write /ws/Extracted_Usa/DATA.BIN: Permission denied", facts).kind,
              FailureKind::Unknown);
}

TEST(ClassifyFailure, KeepsTheCommandNinjaNamesAsFailed) {
    const FailureCause found =
        classifyFailure(1, "ninja", ninjaFailed(kCompile, {"Segmentation fault"}), machine());
    EXPECT_EQ(found.command, kCompile);
    EXPECT_EQ(found.cause,
              "c++ crashed: the fault is in the tool, not in the game's code. Build again; if it "
              "crashes again, copy the problem report and report it.");
}

TEST(ClassifyFailure, FewerJobsIsAboutHalfAndAtLeastOne) {
    const std::pair<std::int32_t, std::int32_t> rows[] = {{16, 8}, {15, 7}, {2, 1}, {1, 1}, {0, 1}};
    for (const auto& [jobs, fewer] : rows) {
        EXPECT_EQ(fewerJobs(jobs), fewer) << jobs;
    }
}

} // namespace
} // namespace vlm::launcher
