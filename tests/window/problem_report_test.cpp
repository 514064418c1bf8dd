// The problem report: the launcher and machine lines, the tools line once a
// check has finished, the error, one line per stage and the fenced log tail.

#include "launcher/window/problem_report.h"
#include "launcher_version.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

using Status = StageState::Status;

ReportFacts machine() {
    ReportFacts facts;
    facts.platform = "Linux";
    facts.architecture = "x86-64";
    facts.cores = 16;
    facts.memoryMiB = 31958;
    facts.jobs = 8;
    return facts;
}

StageState ended(Status status, std::string detail, double seconds) {
    StageState stage;
    stage.status = status;
    stage.detail = std::move(detail);
    stage.seconds = seconds;
    return stage;
}

const std::string kLauncherLine = std::string("Launcher: ") + kLauncherVersion + "\n";

const char* const kWaitingStages = "- Check the disc: waiting\n"
                                   "- Copy the disc's files: waiting\n"
                                   "- Unpack Velmora: waiting\n"
                                   "- Build the recompiler: waiting\n"
                                   "- Translate the game: waiting\n"
                                   "- Prepare the build: waiting\n"
                                   "- Compile the game: waiting\n";

TEST(ProblemReport, BeforeAnyCheckOrRunTheLogBlockIsEmpty) {
    EXPECT_EQ(problemReport(machine()),
              std::string("Velmora launcher, from a checkout\n"
                          "System: Linux x86-64, 16 logical cores, 31958 MB of memory, "
                          "8 compile jobs\n" +
                          kLauncherLine) +
                  kWaitingStages + "\nThe end of launcher.log:\n```\n```\n");
}

TEST(ProblemReport, NamesEveryToolTheErrorAndEachStage) {
    ReportFacts facts = machine();
    facts.release = "2363922";
    ToolReport tools;
    tools.checks = {
        {.name = "C++ compiler", .found = true, .version = "14.2.0"},
        {.name = "CMake", .found = true, .version = "3.22.1", .problem = "Version 3.24 or newer is needed."},
        {.name = "SDL3", .found = true, .version = "3.4.16", .included = true},
        {.name = "LLVM", .found = false, .optional = true},
    };
    facts.tools = tools;
    facts.error = "Compile the game failed; the log shows why.";
    facts.stages[Stage::CheckDisc] = ended(Status::AlreadyDone, "4.18 GB checked", 0.4);
    facts.stages[Stage::CopyDisc] = ended(Status::Done, "4.18 GB copied", 4);
    facts.stages[Stage::Unpack] = ended(Status::Done, "", 61);
    facts.stages[Stage::Compile] = ended(Status::Failed, "6,647 of 14,249", 3 * 3600 + 300);
    facts.log = {"[1/2] Building", "ninja: build stopped: subcommand failed."};

    EXPECT_EQ(problemReport(facts),
              "Velmora launcher, release 2363922\n"
              "System: Linux x86-64, 16 logical cores, 31958 MB of memory, 8 compile jobs\n" +
                  kLauncherLine +
                  "Tools: C++ compiler 14.2.0; CMake 3.22.1 (Version 3.24 or newer is needed.); SDL3 3.4.16; "
                  "LLVM missing;\n"
                  "Error: Compile the game failed; the log shows why.\n"
                  "- Check the disc: already done, 4.18 GB checked\n"
                  "- Copy the disc's files: done, 4.18 GB copied, 4 s\n"
                  "- Unpack Velmora: done, 2 min\n"
                  "- Build the recompiler: waiting\n"
                  "- Translate the game: waiting\n"
                  "- Prepare the build: waiting\n"
                  "- Compile the game: failed, 6,647 of 14,249, 3 h 05 min\n"
                  "\nThe end of launcher.log:\n```\n[1/2] Building\nninja: build stopped: subcommand "
                  "failed.\n```\n");
}

// A disc that does not match says why on a second line, which the report keeps.
TEST(ProblemReport, KeepsTheCauseUnderTheError) {
    ReportFacts facts = machine();
    facts.error = "The disc image does not match the known-good dump. It may be damaged: dump the disc again "
                  "and retry.";
    facts.errorCause = "3 files differ: this looks like a modified or different release of the game.";
    const std::string report = problemReport(facts);
    EXPECT_NE(
        report.find("\nError: The disc image does not match the known-good dump. It may be damaged: dump "
                    "the disc again and retry.\n3 files differ: this looks like a modified or different "
                    "release of the game.\n- Check the disc: "),
        std::string::npos)
        << report;
}

// A crashed tool: the report names the command and the tool's own line, which
// holds the failing file.
TEST(ProblemReport, NamesTheFailedCommandAndTheToolsLine) {
    ReportFacts facts = machine();
    facts.error = "Compile the game failed; the log shows why.";
    facts.errorCause = "The compiler crashed: the fault is in the tool, not in the game's code.";
    facts.failedCommand = "/usr/bin/c++ -O2 -c game_12.cpp -o game_12.cpp.o";
    facts.failedLine = "game_12.cpp:812:1: internal compiler error: Segmentation fault";
    const std::string report = problemReport(facts);
    EXPECT_NE(report.find(
                  "\nError: Compile the game failed; the log shows why.\nThe compiler crashed: the fault is "
                  "in the tool, not in the game's code.\nFailed command: /usr/bin/c++ -O2 -c game_12.cpp -o "
                  "game_12.cpp.o\nIt said: game_12.cpp:812:1: internal compiler error: Segmentation "
                  "fault\n- Check the disc: "),
              std::string::npos)
        << report;

    // An unrecognised failure's cause is the tool's line itself: said once.
    facts.errorCause = facts.failedLine;
    EXPECT_EQ(problemReport(facts).find("It said: "), std::string::npos);
}

TEST(ProblemReport, KeepsTheLast200LogLines) {
    const auto fence = [](const std::string& report) {
        const std::string open = "launcher.log:\n```\n";
        const std::size_t start = report.find(open) + open.size();
        return report.substr(start, report.rfind("```\n") - start);
    };
    for (const std::size_t count : {std::size_t{3}, std::size_t{200}, std::size_t{450}}) {
        ReportFacts facts = machine();
        std::string expected;
        for (std::size_t i = 0; i < count; ++i) {
            facts.log.push_back("line " + std::to_string(i));
            if (i + 200 >= count) {
                expected += facts.log.back() + "\n";
            }
        }
        EXPECT_EQ(fence(problemReport(facts)), expected) << count;
    }
}

TEST(ProblemReport, ArchitectureOfThisBuild) {
#if defined(__x86_64__)
    EXPECT_STREQ(architectureWord(), "x86-64");
#else
    EXPECT_STRNE(architectureWord(), "");
#endif
}

} // namespace
} // namespace vlm::launcher
