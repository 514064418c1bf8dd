#include "launcher/foundation/paths.h"
#include "launcher/pipeline/command_output.h"
#include "launcher/pipeline/compile_plan.h"
#include "launcher/pipeline/pipeline.h"
#include "support/test_support.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

namespace vlm::launcher {
namespace {

using namespace std::chrono_literals;
using vlm::test::TempDir;
using vlm::test::writeFakeTool;

constexpr const char* kFinishingLine =
    "Finishing: the last steps print nothing until they end, which can take a long while.";

// The Ninja line that compiles a generated source file of the translated game.
std::string compiling(int done, int total, const std::string& file) {
    return "[" + std::to_string(done) + "/" + std::to_string(total) +
           "] Building CXX object src/runtime/CMakeFiles/vlm.dir/__/__/build/generated/SLUS_990.17/" + file +
           ".o";
}

std::string edge(int done, int total, const std::string& description) {
    return "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + description;
}

// A plan of the given files (name, cost and weight: the cost unless given) of
// the translated game, none compiled.
struct Planned {
    std::string name;
    double cost;
    double weight = cost;
};
CompilePlan planOf(const std::vector<Planned>& files) {
    CompilePlan plan;
    for (const auto& [name, cost, weight] : files) {
        plan.files["SLUS_990.17/" + name] = {cost, false, weight};
        plan.totalCost += cost;
    }
    plan.forgetCompiled();
    return plan;
}

// Drives the line handler directly, with a clock that the test steps.
class CommandOutputTest : public ::testing::Test {
protected:
    Pipeline pipeline{StageBodies{}};
    std::chrono::steady_clock::time_point now{};
    std::optional<CommandOutput> output;

    void begin(CompilePlan* plan = nullptr, const LineCallback& onLine = {}) {
        output.emplace(
            pipeline, Stage::Compile, plan, [this] { return now; }, onLine);
    }
    void feed(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            output->take(line);
        }
    }
    StageState state() const { return pipeline.stages()[Stage::Compile]; }
    std::size_t logged(const std::string& line) const {
        const auto lines = pipeline.log(5000);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(CommandOutputTest, ReadableLastLineUntilACounterShows) {
    const std::string line120(120, 'x');
    // Characters count, not bytes: the two-byte "é" is the 93rd and stays whole.
    const std::string accented = std::string(92, 'a') + "\xC3\xA9" + std::string(10, 'b');
    const struct {
        std::vector<std::string> lines;
        std::string detail;
        double progress;
    } cases[] = {
        {{"-- Configuring done", "-- Generating done"}, "-- Generating done", -1},
        {{"\t  indented line"}, "\t  indented line", -1},
        {{"kept", "  \t "}, "kept", -1},
        {{"kept", "[error] broken"}, "kept", -1},
        {{"kept", "  [warning] odd"}, "kept", -1},
        {{"kept", "Unknown argument"}, "kept", -1},
        {{"kept", "ninja: Entering directory `build'"}, "kept", -1},
        {{"kept", "ninja: no work to do."}, "kept", -1},
        {{"[12/0] zero total"}, "[12/0] zero total", -1},
        {{"[1/2 no bracket"}, "[1/2 no bracket", -1},
        {{"[12/34]text"}, "12 of 34", 12.0 / 34},
        {{"[3/4] Linking", "a later line"}, "3 of 4", 0.75},
        {{"[1234/5678] x"}, "1,234 of 5,678", 1234.0 / 5678},
        {{"[9/4] more done than planned"}, "9 of 4", 1.0},
        {{line120}, std::string(93, 'x') + "...", -1},
        {{std::string(96, 'y')}, std::string(96, 'y'), -1},
        {{std::string(97, 'z')}, std::string(93, 'z') + "...", -1},
        {{accented}, std::string(92, 'a') + "\xC3\xA9...", -1},
    };
    for (const auto& c : cases) {
        Pipeline fresh{StageBodies{}};
        CommandOutput handler(fresh, Stage::Configure, nullptr, [this] { return now; });
        for (const std::string& line : c.lines) {
            handler.take(line);
        }
        const StageState shown = fresh.stages()[Stage::Configure];
        EXPECT_EQ(shown.detail, c.detail) << c.lines.back();
        EXPECT_NEAR(shown.progress, c.progress, 1e-12) << c.lines.back();
        EXPECT_EQ(fresh.log(100), c.lines);
    }
}

TEST_F(CommandOutputTest, EstimateWaitsForFivePercentAndFiveSeconds) {
    begin();
    const struct {
        std::chrono::milliseconds at;
        std::string line;
        double remaining;
    } steps[] = {
        {0ms, "[1/100] a", -1},       {10'000ms, "[4/100] b", -1}, // 10 s, but under 5 % done
        {10'000ms, "[5/100] c", -1},                               // 5 %: the measurement starts over here
        {14'000ms, "[25/100] d", -1},                              // 4 s of measurement
        {15'000ms, "[30/100] e", -1},                              // exactly 5 s is not enough
        {16'000ms, "[35/100] f", 13},                              // 30 edges in 6 s: 65 left at 5 per second
        {16'000ms, "[12/0] g", 13},                                // not a progress line
    };
    for (const auto& step : steps) {
        now = std::chrono::steady_clock::time_point(step.at);
        output->take(step.line);
        EXPECT_NEAR(state().remaining, step.remaining, 1e-9) << step.line;
    }
    EXPECT_EQ(state().detail, "35 of 100");
    EXPECT_DOUBLE_EQ(state().progress, 0.35);
}

TEST_F(CommandOutputTest, PlanWeighsFilesAndCountsLargeOnesInTheEstimate) {
    CompilePlan plan =
        planOf({{"FUN_1.cpp", 1}, {"FUN_2.cpp", 1}, {"gap_3.cpp", 150, 10}, {"gap_4.cpp", 100, 10}});
    begin(&plan);
    // 4 planned files plus the runtime and the link: 2 edges outside the plan,
    // each worth a weight of 1 without a last build's times. One job, which
    // Ninja gives the files in the order of their keys, so each file's time is
    // known when it ends: the speed comes from those after the first 5 %.
    const struct {
        std::chrono::seconds at;
        std::string line;
        double progress;
        const char* detail;
        double remaining;
    } steps[] = {
        {10s, compiling(1, 6, "FUN_1.cpp"), 1.0 / 254, "1 of 6  2 large files left", -1},
        // 10 s a unit; the large files are worth as much until one has ended:
        // 100 s each, then 10 s for each edge outside the plan.
        {20s, compiling(2, 6, "FUN_2.cpp"), 2.0 / 254, "2 of 6  2 large files left", 220},
        // gap_3 took 50 s: (50 + 10 × 10) ÷ (10 + 10) = 7.5 s a unit for large
        // files, and as much for the others, pulled towards the large files'
        // 5 s by one small file's weight: (10 + 5) ÷ 2.
        {70s, compiling(3, 6, "gap_3.cpp"), 152.0 / 254, "3 of 6  1 large file left", 75 + 2 * 7.5},
        {80s, edge(4, 6, "Building CXX object src/runtime/CMakeFiles/vlm.dir/main.cpp.o"), 153.0 / 254,
         "4 of 6  1 large file left", 65 + 7.5},
        {120s, compiling(5, 6, "gap_4.cpp"), 253.0 / 254, "5 of 6", -1}, // finishing shown
        {130s, edge(6, 6, "Linking CXX executable src/runtime/vlm"), 1.0, "6 of 6", -1},
    };
    for (const auto& step : steps) {
        now = std::chrono::steady_clock::time_point(step.at);
        output->take(step.line);
        const StageState shown = state();
        EXPECT_NEAR(shown.progress, step.progress, 1e-12) << step.line;
        EXPECT_EQ(shown.detail, step.detail) << step.line;
        EXPECT_NEAR(shown.remaining, step.remaining, 1e-6) << step.line;
    }
    EXPECT_EQ(plan.left, 0u);
    EXPECT_EQ(logged(kFinishingLine), 1u);
    EXPECT_NE(state().note.find("Almost done."), std::string::npos);
}

// The last build's Ninja log knows what each file costs, so a rebuild that
// goes the same way is told the real time left, large file or not.
TEST_F(CommandOutputTest, LastBuildsTimesGiveTheRealTimeLeft) {
    CompilePlan plan = planOf({{"FUN_1.cpp", 1}, {"FUN_2.cpp", 1}, {"gap_3.cpp", 150, 6}, {"FUN_4.cpp", 1}});
    const std::string objects = "src/runtime/CMakeFiles/vlm.dir/__/__/build/generated/SLUS_990.17/";
    plan.learnTimes("# ninja log v5\n0\t10000\t0\t" + objects + "FUN_1.cpp.o\th\n" + "70000\t80000\t0\t" +
                    objects + "FUN_2.cpp.o\th\n" + "10000\t70000\t0\t" + objects + "gap_3.cpp.o\th\n" +
                    "80000\t90000\t0\t" + objects + "FUN_4.cpp.o\th\n" +
                    "90000\t100000\t0\tsrc/runtime/vlm\th\n");
    begin(&plan);
    // One job, each edge taking what it took last time, in the same order:
    // 100 s in all. Until files of this build have ended, the last build's
    // times are the speed.
    const struct {
        std::chrono::seconds at;
        std::string line;
        const char* detail;
        double remaining;
    } steps[] = {
        {10s, compiling(1, 5, "FUN_1.cpp"), "1 of 5  1 large file left", 90},
        {70s, compiling(2, 5, "gap_3.cpp"), "2 of 5", 30},
        {80s, compiling(3, 5, "FUN_2.cpp"), "3 of 5", 20},
        {90s, compiling(4, 5, "FUN_4.cpp"), "4 of 5", -1}, // only the link is left: finishing
    };
    for (const auto& step : steps) {
        now = std::chrono::steady_clock::time_point(step.at);
        output->take(step.line);
        EXPECT_EQ(state().detail, step.detail) << step.line;
        EXPECT_NEAR(state().remaining, step.remaining, 1e-9) << step.line;
    }

    // With four jobs the 60 s file is the tail: it started with the compile,
    // so 50 s are left of it, more than the work spread over the jobs.
    plan.forgetCompiled();
    plan.jobs = 4;
    now = {};
    begin(&plan);
    now = std::chrono::steady_clock::time_point(10s);
    output->take(compiling(1, 5, "FUN_1.cpp"));
    EXPECT_NEAR(state().remaining, 50, 1e-9);
    now = std::chrono::steady_clock::time_point(60s);
    output->take(compiling(2, 5, "gap_3.cpp"));
    // The small files are past their time and taken to end now: the link's 10 s are left.
    EXPECT_NEAR(state().remaining, 10, 1e-9);
}

// Ninja first brings build.ninja up to date (CMake's globbed folders), then
// starts over on the real plan: only that plan's counts are shown.
TEST_F(CommandOutputTest, TheBuildFilesCheckCountsNothing) {
    CompilePlan plan = planOf({{"FUN_1.cpp", 1}, {"gap_2.cpp", 150}, {"gap_3.cpp", 150}, {"gap_4.cpp", 150}});
    begin(&plan);
    feed({edge(0, 2, "Re-checking globbed directories..."), edge(1, 2, "Re-running CMake..."),
          "-- Configuring done"});
    EXPECT_LT(state().progress, 0);
    EXPECT_EQ(state().detail, "-- Configuring done");
    feed({edge(1, 2, "Re-checking globbed directories...")});
    EXPECT_EQ(state().detail, "Re-checking globbed directories...");
    feed({compiling(1, 6, "FUN_1.cpp")});
    EXPECT_EQ(state().detail, "1 of 6  3 large files left");
    EXPECT_NEAR(state().progress, 1.0 / 453, 1e-12);
}

TEST_F(CommandOutputTest, FinishingNoteNeedsAPlanWithNothingLeftAndAtMostTwelveEdges) {
    const struct {
        bool withPlan;
        std::vector<std::string> lines;
        bool shown;
    } cases[] = {
        {true, {compiling(1, 20, "FUN_1.cpp"), compiling(8, 20, "FUN_2.cpp")}, true},
        {true, {compiling(1, 20, "FUN_1.cpp"), compiling(7, 20, "FUN_2.cpp")}, false},  // 13 to go
        {true, {compiling(1, 20, "FUN_1.cpp"), edge(19, 20, "runtime")}, false},        // FUN_2 left
        {true, {compiling(1, 20, "FUN_1.cpp"), compiling(20, 20, "FUN_2.cpp")}, false}, // nothing to go
        {false, {compiling(1, 20, "FUN_1.cpp"), compiling(19, 20, "FUN_2.cpp")}, false},
        {true, {compiling(18, 20, "FUN_1.cpp"), compiling(19, 20, "FUN_2.cpp"), edge(20, 21, "link")}, true},
    };
    for (const auto& c : cases) {
        Pipeline fresh{StageBodies{}};
        CompilePlan plan = planOf({{"FUN_1.cpp", 1}, {"FUN_2.cpp", 1}});
        CommandOutput handler(fresh, Stage::Compile, c.withPlan ? &plan : nullptr, [this] { return now; });
        for (const std::string& line : c.lines) {
            handler.take(line);
        }
        const auto lines = fresh.log(100);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kFinishingLine), c.shown ? 1 : 0) << c.lines.back();
        EXPECT_EQ(fresh.stages()[Stage::Compile].note.empty(), !c.shown) << c.lines.back();
    }
}

TEST_F(CommandOutputTest, FarMoreEdgesThanExpectedForgetsTheObjectFiles) {
    // 1500 files, 500 of them compiled before: 1000 expected to compile.
    const struct {
        std::vector<std::string> lines;
        std::uint64_t left;
        double progress;
    } cases[] = {
        {{"[1/5000] Linking"}, 1500, 1.0 / 5000},
        {{"[1/3000] Linking"}, 1000, 501.0 / 3500},                     // 3000 is not above 1000 + 2000
        {{"[1/3000] Linking", "[2/9000] Linking"}, 1000, 502.0 / 9500}, // checked once per command
        {{"[1/2] Linking", "[2/5000] Linking"}, 1500, 2.0 / 5000},      // checked from a total of 3
    };
    for (const auto& c : cases) {
        std::vector<Planned> files;
        for (int i = 0; i < 1500; ++i) {
            files.push_back({"FUN_" + std::to_string(i) + ".cpp", 1});
        }
        CompilePlan plan = planOf(files);
        for (int i = 0; i < 500; ++i) {
            plan.finish("build/generated/SLUS_990.17/FUN_" + std::to_string(i) + ".cpp.o");
        }
        Pipeline fresh{StageBodies{}};
        CommandOutput handler(fresh, Stage::Compile, &plan, [this] { return now; });
        for (const std::string& line : c.lines) {
            handler.take(line);
        }
        EXPECT_EQ(plan.left, c.left) << c.lines.back();
        EXPECT_NEAR(fresh.stages()[Stage::Compile].progress, c.progress, 1e-12) << c.lines.back();
    }
}

TEST_F(CommandOutputTest, CallbackSeesEachLineLoggedBeforeItCounts) {
    const std::vector<std::string> lines = {"SDL3 GPU backend enabled", "[1/2] a", "[2/2] b"};
    std::vector<std::string> seen;
    std::vector<double> progressSeen;
    begin(nullptr, [&](const std::string& line) {
        seen.push_back(line);
        progressSeen.push_back(state().progress);
        EXPECT_EQ(pipeline.log(1), std::vector<std::string>{line});
    });
    feed(lines);
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(progressSeen, (std::vector<double>{-1, -1, 0.5}));
    EXPECT_DOUBLE_EQ(state().progress, 1.0);
}

TEST_F(CommandOutputTest, OutcomeAndErrorText) {
    const std::string vsScript = "Visual Studio's environment script failed: vcvars64.bat exited with 1";
    const std::string vsSdk = "Visual Studio has no Windows SDK: install one";
    const struct {
        std::vector<std::string> lines;
        int exitCode;
        std::string processError;
        bool ok;
        std::string error;
        std::string detail;
        double progress;
    } cases[] = {
        {{"ninja: no work to do."}, 0, "", true, "", "Up to date", 1.0},
        {{"[1/5678] a", "[4000/5678] b"}, 0, "", true, "", "5,678 of 5,678", 1.0},
        {{"[12/0] x", "plain output"}, 0, "", true, "", "plain output", -1},
        {{vsScript, "more"}, 0, "", true, "", "more", -1},
        {{vsScript, "more"}, 1, "", false, vsScript, "more", -1},
        {{vsScript, vsSdk}, 1, "", false, vsSdk, vsSdk, -1}, // the later one replaces it
        {{"Visual Studio has no Windows SDK:"},
         1,
         "",
         false,
         "Visual Studio has no Windows SDK:",
         "Visual Studio has no Windows SDK:",
         -1},
        {{vsScript}, -1, "Cancelled.", false, "Cancelled.", vsScript, -1},
        {{"[1/2] a"}, 2, "", false, "Compile the game failed; the log shows why.", "1 of 2", 0.5},
        {{}, -1, "Could not start ninja: No such file", false, "Could not start ninja: No such file", "", -1},
    };
    for (const auto& c : cases) {
        Pipeline fresh{StageBodies{}};
        CommandOutput handler(fresh, Stage::Compile, nullptr, [this] { return now; });
        for (const std::string& line : c.lines) {
            handler.take(line);
        }
        const std::string label = c.lines.empty() ? c.processError : c.lines.back();
        EXPECT_EQ(handler.conclude(c.exitCode, c.processError), c.ok) << label;
        EXPECT_EQ(fresh.error(), c.error) << label;
        const StageState shown = fresh.stages()[Stage::Compile];
        EXPECT_EQ(shown.detail, c.detail) << label;
        EXPECT_DOUBLE_EQ(shown.progress, c.progress) << label;
    }
}

TEST_F(CommandOutputTest, FirstErrorOfTheRunWins) {
    pipeline.fail("The disc could not be read.");
    begin();
    feed({"Visual Studio has no Windows SDK: none"});
    EXPECT_FALSE(output->conclude(1, ""));
    EXPECT_EQ(pipeline.error(), "The disc could not be read.");
}

// Pipeline::command with real child processes standing in for the tools.
TEST(PipelineCommand, RunsTheToolAndReportsThroughTheStage) {
    const struct {
        const char* script;
        bool ok;
        const char* detail;
        const char* error;
    } cases[] = {
        {R"(write "[1/3] a\n[2/3] b\n[3/3] c\n")", true, "3 of 3", ""},
        {R"(print "ninja: no work to do.")", true, "Up to date", ""},
        {R"(print "-- Build files have been written")", true, "-- Build files have been written", ""},
        {R"(print "Visual Studio has no Windows SDK: none found"; exit 3)", false,
         "Visual Studio has no Windows SDK: none found", "Visual Studio has no Windows SDK: none found"},
        {R"(write "[1/4] a\nFAILED: a.o\n"; exit 1)", false, "1 of 4",
         "Prepare the build failed; the log shows why."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string tool = pathUtf8(writeFakeTool(dir / "tool", c.script));
        Pipeline pipeline{StageBodies{}};
        std::vector<std::string> seen;
        const bool ok = pipeline.command(Stage::Configure, {tool, "-C", "two words"}, nullptr,
                                         [&](const std::string& line) { seen.push_back(line); });
        EXPECT_EQ(ok, c.ok) << c.script;
        EXPECT_EQ(pipeline.error(), c.error) << c.script;
        EXPECT_EQ(pipeline.stages()[Stage::Configure].detail, c.detail) << c.script;
        const auto log = pipeline.log(100);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "$ " + tool + " -C two words");
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), seen) << c.script;
    }
}

TEST(PipelineCommand, ToolThatCannotStartOrIsStopped) {
    Pipeline missing{StageBodies{}};
    EXPECT_FALSE(missing.command(Stage::Compile, {"/nonexistent/ninja", "-C", "build"}));
    EXPECT_TRUE(missing.error().starts_with("Could not start /nonexistent/ninja: ")) << missing.error();

    TempDir dir;
    const std::string slow =
        pathUtf8(writeFakeTool(dir / "slow", R"(print "Visual Studio has no Windows SDK: none"; sleep 30)"));
    Pipeline stopped{StageBodies{}};
    stopped.cancel();
    EXPECT_FALSE(stopped.command(Stage::Compile, {slow}));
    EXPECT_EQ(stopped.error(), "Cancelled.");
}

TEST(PipelineCommand, CompileWithAPlanFollowsNinjaToTheEnd) {
    TempDir dir;
    std::string script;
    for (int i = 1; i <= 3; ++i) {
        script += "print \"" + compiling(i, 4, "FUN_" + std::to_string(i) + ".cpp") + "\"\n";
    }
    script += "print \"" + edge(4, 4, "Linking CXX executable src/runtime/vlm") + "\"\n";
    const std::string ninja = pathUtf8(writeFakeTool(dir / "ninja", script));
    CompilePlan plan = planOf({{"FUN_1.cpp", 1}, {"FUN_2.cpp", 1}, {"FUN_3.cpp", 1}});
    Pipeline pipeline{StageBodies{}};

    EXPECT_TRUE(pipeline.command(Stage::Compile, {ninja}, &plan));
    const StageState shown = pipeline.stages()[Stage::Compile];
    EXPECT_EQ(shown.detail, "4 of 4");
    EXPECT_DOUBLE_EQ(shown.progress, 1.0);
    EXPECT_EQ(plan.left, 0u);
    const auto log = pipeline.log(100);
    EXPECT_EQ(std::count(log.begin(), log.end(), kFinishingLine), 1);
}

} // namespace
} // namespace vlm::launcher
