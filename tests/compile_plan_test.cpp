#include "launcher/pipeline/compile_plan.h"
#include "launcher/pipeline/compile_schedule.h"
#include "support/test_support.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using vlm::test::TempDir;
using vlm::test::writeFile;

TEST(CompileCost, TranslatedFilesGrowWithTheCubeOfTheirSize) {
    const struct {
        const char* name;
        std::uint64_t bytes;
        double cost;
    } cases[] = {
        {"main.cpp", 50'000'000, 1.0},
        {"fun_1.cpp", 900'000, 1.0}, // the prefixes are case-sensitive
        {"FUN_00100000.cpp", 0, 1.0},
        {"FUN_00100000.cpp", 450'000, 2.0},
        {"FUN_00100000.cpp", 900'000, 9.0},
        {"gap_00200000.cpp", 2'100'000, 102.6296},
        {"gap_00200000.cpp", 2'081'000, 99.8960}, // just below large
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(compileCost(c.name, c.bytes), c.cost, 1e-3) << c.name << " " << c.bytes;
    }
}

// Measured on the sample's build log: a small file's compile is the unit, a
// function adds one for every 13,000 bytes, a data block for every 320,000.
TEST(CompileWeight, CodeGrowsWithItsBytesAndDataFarSlower) {
    const struct {
        const char* name;
        std::uint64_t bytes;
        double weight;
    } cases[] = {
        {"main.cpp", 50'000'000, 1.0},
        {"fun_1.cpp", 6'500'000, 1.0}, // the prefixes are case-sensitive
        {"FUN_00100000.cpp", 0, 1.0},
        {"FUN_00100000.cpp", 6'500'000, 501.0},
        {"gap_00200000.cpp", 3'200'000, 11.0},
        {"function_table.cpp", 311'303, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(compileWeight(c.name, c.bytes), c.weight, 1e-9) << c.name << " " << c.bytes;
    }
}

TEST(GeneratedKey, SourceObjectAndNinjaLineShareOneKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"Building CXX object CMakeFiles/vlm.dir/build/generated/SLUS_990.17/FUN_1.cpp.o",
         "SLUS_990.17/FUN_1.cpp"},
        {"Building CXX object CMakeFiles/vlm.dir/build/generated/SLUS_990.17/FUN_1.cpp.obj",
         "SLUS_990.17/FUN_1.cpp"},
        {"C:\\game\\build\\generated\\SLUS_990.17\\FUN_1.cpp.obj", "SLUS_990.17/FUN_1.cpp"},
        {"build/generated/SLUS_990.17/FUN_1.cpp", "SLUS_990.17/FUN_1.cpp"},
        {"build/generated/a/build/generated/b.cpp.o", "b.cpp"}, // the last occurrence counts
        {"Linking CXX executable src/runtime/vlm", ""},
        {"build/generated/a.o", "a"},
        {"build/generated/.o", ".o"},     // too short to drop the suffix
        {"build/generated/.obj", ".obj"}, // likewise
        {"build/generated/", ""},
    };
    for (const auto& [text, key] : cases) {
        EXPECT_EQ(generatedKey(text), key) << text;
    }
}

TEST(ParseNinjaProgress, OnlyBracketedCountsAtTheStart) {
    const struct {
        const char* line;
        bool parsed;
        std::uint64_t done;
        std::uint64_t total;
    } cases[] = {
        {"[1/2] Building CXX object a.o", true, 1, 2},
        {"[1/2]", true, 1, 2},
        {"[12/34]text", true, 12, 34},
        {"[12/0] zero total", true, 12, 0},
        {"[18446744073709551615/18446744073709551615] x", true, 18446744073709551615u, 18446744073709551615u},
        {"[1/2 no bracket", false, 0, 0},
        {"[1/2", false, 0, 0},
        {"[/2] x", false, 0, 0},
        {"[1/] x", false, 0, 0},
        {"[1-2] x", false, 0, 0},
        {" [1/2] x", false, 0, 0},
        {"[ 1/2] x", false, 0, 0},
        {"[-1/2] x", false, 0, 0},
        {"[+1/2] x", false, 0, 0},
        {"[18446744073709551616/2] x", false, 0, 0}, // does not fit
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t done = 7;
        std::uint64_t total = 7;
        EXPECT_EQ(parseNinjaProgress(c.line, done, total), c.parsed) << c.line;
        if (c.parsed) {
            EXPECT_EQ(done, c.done) << c.line;
            EXPECT_EQ(total, c.total) << c.line;
        }
    }
}

// Two small translated files and one large one, nothing compiled.
CompilePlan smallPlan() {
    CompilePlan plan;
    plan.files = {{"SLUS_990.17/FUN_1.cpp", {1, false, 1}},
                  {"SLUS_990.17/FUN_2.cpp", {2, false, 2}},
                  {"SLUS_990.17/gap_3.cpp", {150, false, 150}}};
    plan.totalCost = 153;
    plan.forgetCompiled();
    return plan;
}

TEST(CompilePlanFinish, CountsEachPlannedFileOnce) {
    CompilePlan plan = smallPlan();
    const char* large = "Building CXX object CMakeFiles/vlm.dir/build/generated/SLUS_990.17/gap_3.cpp.o";

    EXPECT_TRUE(plan.finish(large));
    EXPECT_TRUE(plan.finish(large));
    EXPECT_DOUBLE_EQ(plan.doneCost, 150);
    EXPECT_EQ(plan.left, 2u);
    EXPECT_EQ(plan.largeLeft, 0u);

    EXPECT_FALSE(plan.finish("Linking CXX executable src/runtime/vlm"));
    EXPECT_FALSE(
        plan.finish("Building CXX object CMakeFiles/vlm.dir/build/generated/SLUS_990.17/FUN_9.cpp.o"));
    EXPECT_TRUE(plan.finish("CMakeFiles\\vlm.dir\\build\\generated\\SLUS_990.17\\FUN_2.cpp.obj"));
    EXPECT_DOUBLE_EQ(plan.doneCost, 152);
    EXPECT_EQ(plan.left, 1u);
}

TEST(CompilePlanFinish, ForgetCompiledStartsOver) {
    CompilePlan plan = smallPlan();
    plan.finish("build/generated/SLUS_990.17/FUN_1.cpp.o");
    plan.finish("build/generated/SLUS_990.17/gap_3.cpp.o");

    plan.forgetCompiled();
    EXPECT_DOUBLE_EQ(plan.doneCost, 0);
    EXPECT_EQ(plan.left, 3u);
    EXPECT_EQ(plan.largeLeft, 1u);
    EXPECT_DOUBLE_EQ(plan.totalCost, 153);
    // Forgotten files are compiled again, and counted again.
    EXPECT_TRUE(plan.finish("build/generated/SLUS_990.17/gap_3.cpp.o"));
    EXPECT_DOUBLE_EQ(plan.doneCost, 150);
}

TEST(NinjaLogEdges, TimesByOutputWithTheLatestLineWinning) {
    const std::string log = "# ninja log v5\n"
                            "9\t21\t0\tCMakeFiles/cmake.verify_globs\td6be\n"
                            "29\t1529\t17989\ta/FUN_1.cpp.o\tb121\n"
                            "0\t250\t17990\ta/FUN_1.cpp.o\tb122\n" // a later build of the same file
                            "100\t40\t1\tbackwards.o\tx\n"         // ends before it starts
                            "1x\t40\t1\tnot-a-number.o\tx\n"
                            "5\t40\t1\n" // no output
                            "# 1\t2\t3\tcomment.o\n"
                            "\n"
                            "1000\t3500\t0\tsrc/runtime/vlm"; // the last line may lack its line feed
    const auto edges = ninjaLogEdges(log);
    const std::unordered_map<std::string, NinjaEdge> expected = {
        {"CMakeFiles/cmake.verify_globs", {0.009, 0.012}},
        {"a/FUN_1.cpp.o", {0, 0.25}},
        {"src/runtime/vlm", {1, 2.5}}};
    EXPECT_EQ(edges, expected);
    EXPECT_TRUE(ninjaLogEdges("").empty());
    EXPECT_TRUE(ninjaLogEdges("# ninja log v6\n").empty());
}

TEST(CompilePlanLearnTimes, LastBuildScalesTheWeightsAndGivesTheOrder) {
    CompilePlan plan = smallPlan(); // FUN_1 (1), FUN_2 (2), gap_3 (150)
    const std::string prefix = "src/runtime/CMakeFiles/vlm.dir/__/__/build/generated/SLUS_990.17/";
    // Without a log the work is the weight, and the order the keys'.
    EXPECT_DOUBLE_EQ(plan.work(plan.files.at("SLUS_990.17/gap_3.cpp")), 150);
    const auto& files = plan.files;
    EXPECT_EQ(plan.startOrder(), (std::vector<const CompilePlan::File*>{&files.at("SLUS_990.17/FUN_1.cpp"),
                                                                        &files.at("SLUS_990.17/FUN_2.cpp"),
                                                                        &files.at("SLUS_990.17/gap_3.cpp")}));

    plan.learnTimes("# ninja log v5\n"
                    "500\t4500\t0\t" +
                    prefix +
                    "FUN_1.cpp.o\th\n"
                    "0\t300000\t0\t" +
                    prefix +
                    "gap_3.cpp.o\th\n"
                    "0\t1000\t0\tsrc/runtime/CMakeFiles/vlm.dir/main.cpp.o\th\n"
                    "0\t3000\t0\tsrc/runtime/vlm\th\n");
    // 4 s for a weight of 1 among the small files, 300 s for 150 among the
    // large: every file is worth its weight at its kind's rate, FUN_2 too,
    // which is not in the log.
    EXPECT_TRUE(plan.lastTimesKnown);
    EXPECT_DOUBLE_EQ(plan.secondsPerWeight[0], 4);
    EXPECT_DOUBLE_EQ(plan.secondsPerWeight[1], 2);
    EXPECT_DOUBLE_EQ(plan.work(plan.files.at("SLUS_990.17/FUN_2.cpp")), 2 * 4);
    EXPECT_DOUBLE_EQ(plan.work(plan.files.at("SLUS_990.17/gap_3.cpp")), 150 * 2);
    EXPECT_DOUBLE_EQ(plan.otherEdgeWork, 2); // the mean of main.cpp and the link
    // The last build's order first, then the files it did not have.
    EXPECT_EQ(plan.startOrder(), (std::vector<const CompilePlan::File*>{&files.at("SLUS_990.17/gap_3.cpp"),
                                                                        &files.at("SLUS_990.17/FUN_1.cpp"),
                                                                        &files.at("SLUS_990.17/FUN_2.cpp")}));
    plan.finish("build/generated/SLUS_990.17/gap_3.cpp.o");
    EXPECT_EQ(plan.startOrder().size(), 2u);

    // A log that times no large file: they go at the small files' pace.
    CompilePlan smallOnly = smallPlan();
    smallOnly.learnTimes("0\t6000\t0\t" + prefix + "FUN_2.cpp.o\th\n");
    EXPECT_DOUBLE_EQ(smallOnly.work(smallOnly.files.at("SLUS_990.17/gap_3.cpp")), 150 * 3);

    // A log naming none of the planned files leaves the weights as they are.
    CompilePlan unknown = smallPlan();
    unknown.learnTimes("0\t3000\t0\tsrc/runtime/vlm\th\n");
    EXPECT_FALSE(unknown.lastTimesKnown);
    EXPECT_DOUBLE_EQ(unknown.secondsPerWeight[0], 1);
    EXPECT_DOUBLE_EQ(unknown.secondsPerWeight[1], 1);
    EXPECT_DOUBLE_EQ(unknown.work(unknown.files.at("SLUS_990.17/FUN_2.cpp")), 2);
    EXPECT_DOUBLE_EQ(unknown.otherEdgeWork, 3);
}

// A plan of small files (weight = cost) and large ones (cost 150), none compiled.
CompilePlan weighted(const std::vector<std::pair<std::string, double>>& files) {
    CompilePlan plan;
    for (const auto& [name, weight] : files) {
        const double cost = name.starts_with("gap_") ? 150 : 1;
        plan.files["SLUS_990.17/" + name] = {cost, false, weight};
        plan.totalCost += cost;
    }
    plan.forgetCompiled();
    return plan;
}

// Synthetic timelines: which files end when, and the time left then.
TEST(CompileSchedule, LaysTheFilesLeftOnTheJobs) {
    struct Step {
        const char* file; // null: no edge ends, only the time left is asked
        double at;
        std::uint64_t edgesLeft;
        double left;
    };
    const struct {
        const char* name;
        std::vector<std::pair<std::string, double>> files;
        unsigned jobs;
        std::vector<Step> steps;
    } cases[] = {
        {"the tail of a long file outlasts the work spread over the jobs",
         {{"FUN_a.cpp", 1}, {"FUN_b.cpp", 1}, {"FUN_c.cpp", 4}, {"FUN_d.cpp", 1}},
         2,
         // a took 2 s: 2 s a unit. c runs from 2 s for 8 s; b is due now and d
         // follows it: 8 s left, not (1 + 4 + 1) × 2 ÷ 2 = 6. Then 3 s and 3 s:
         // 8 s for 3 units.
         {{nullptr, 1, 4, -1},
          {"FUN_a.cpp", 2, 3, 8},
          {"FUN_b.cpp", 3, 2, 9},
          {"FUN_d.cpp", 6, 1, 4 * 8.0 / 3 - 4}}},
        {"a file that ends out of turn ran in place of one thought running",
         {{"FUN_a.cpp", 1}, {"FUN_b.cpp", 1}, {"FUN_c.cpp", 1}, {"FUN_d.cpp", 1}},
         2,
         // c ended first: its start is unknown, so it tells no speed; d took
         // its job when a ended.
         {{"FUN_c.cpp", 1, 3, -1}, {"FUN_a.cpp", 2, 2, 2}, {"FUN_b.cpp", 4, 1, 3 - 2}}},
        {"Ninja's count of edges left bounds the files waited for",
         {{"FUN_a.cpp", 1}, {"FUN_b.cpp", 1}, {"FUN_c.cpp", 1}},
         1,
         {{"FUN_a.cpp", 1, 2, 2}, {nullptr, 1, 1, 1}}},
        {"a large file is worth the small ones' speed until large ones have ended",
         {{"FUN_1.cpp", 1}, {"FUN_2.cpp", 1}, {"gap_3.cpp", 10}, {"gap_4.cpp", 10}},
         2,
         // 1 s a unit, then 2, with gap_4 started at 3 s; gap_3 ends after 8 s
         // of its 10 units: the large files' speed is (8 + 2 × 10) ÷ (10 + 10)
         // = 1.4 a unit, and gap_4 has 6 s behind it.
         {{"FUN_1.cpp", 1, 3, 10}, {"FUN_2.cpp", 3, 2, 20}, {"gap_3.cpp", 9, 1, 1.4 * 10 - 6}}},
    };
    for (const auto& c : cases) {
        CompilePlan plan = weighted(c.files);
        CompileSchedule schedule;
        schedule.start(plan, c.jobs, 0);
        schedule.measureFromNow();
        for (const Step& step : c.steps) {
            if (step.file != nullptr) {
                const std::string description =
                    std::string("build/generated/SLUS_990.17/") + step.file + ".o";
                const CompilePlan::File* file = plan.fileOf(description);
                plan.finish(description);
                schedule.finish(file, step.at);
            }
            const std::uint64_t othersLeft = step.edgesLeft > plan.left ? step.edgesLeft - plan.left : 0;
            EXPECT_NEAR(schedule.secondsLeft(step.at, step.edgesLeft, othersLeft, 1), step.left, 1e-9)
                << c.name << " at " << step.at;
        }
    }
}

TEST(CompileSchedule, EdgesOutsideThePlanAndALastBuild) {
    // A last build's times stand for the speed until files of this one end;
    // the link waits on a job of its own.
    CompilePlan plan = weighted({{"FUN_a.cpp", 1}, {"FUN_b.cpp", 3}});
    plan.lastTimesKnown = true;
    CompileSchedule schedule;
    schedule.start(plan, 2, 0);
    EXPECT_DOUBLE_EQ(schedule.secondsLeft(0, 3, 1, 2), 3);
    EXPECT_DOUBLE_EQ(schedule.secondsLeft(0, 3, 1, 5), 6); // a is done at 1, then the link's 5
    // Many edges alike are laid on the jobs as one level, at once however many
    // Ninja claims: a at 1 and b at 3, then 1,000 of a second each.
    EXPECT_DOUBLE_EQ(schedule.secondsLeft(0, 1002, 1000, 1), 502);
    EXPECT_NEAR(schedule.secondsLeft(0, 2 + 3'000'000'000'000'000, 3'000'000'000'000'000, 1), 1.5e15, 10);
    schedule.measureFromNow();
    schedule.finish(plan.fileOf("build/generated/SLUS_990.17/FUN_a.cpp.o"), 2);
    plan.finish("build/generated/SLUS_990.17/FUN_a.cpp.o");
    // a took twice its last time: the small kind's speed is (2 + 1 × 2) ÷ (1 + 2) a unit,
    // pulled towards the last build's by one typical file's work.
    EXPECT_DOUBLE_EQ(schedule.speed(false), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(schedule.speed(true), 1);
    // An edge outside the plan ending starts no file beyond the jobs.
    schedule.finish(nullptr, 2);
    EXPECT_DOUBLE_EQ(schedule.secondsLeft(2, 2, 1, 1), 3 * 4.0 / 3.0 - 2);
}

// A source tree's generated folder and game build folder with chosen file times.
class CompilePlanScan : public ::testing::Test {
protected:
    TempDir dir;
    fs::path generated = dir / "build/generated";
    fs::path build = dir / "build/game";
    fs::file_time_type sourceTime = fs::file_time_type::clock::now() - std::chrono::hours(1);

    void source(const std::string& relative, std::uintmax_t bytes) {
        writeFile(generated / relative, "");
        fs::resize_file(generated / relative, bytes); // sparse: only the size matters
        fs::last_write_time(generated / relative, sourceTime);
    }
    void object(const std::string& relative, std::chrono::seconds newerThanSource) {
        writeFile(build / relative, "obj");
        fs::last_write_time(build / relative, sourceTime + newerThanSource);
    }
};

TEST_F(CompilePlanScan, WeighsSourcesAndCountsUpToDateObjects) {
    const std::string objects = "src/runtime/CMakeFiles/vlm.dir/__/__/build/generated/";
    source("SLUS_990.17/FUN_newer.cpp", 450'000);   // cost 2, object newer
    source("SLUS_990.17/FUN_same.cpp", 900'000);    // cost 9, object as new (.obj)
    source("SLUS_990.17/FUN_older.cpp", 100);       // object older than the source
    source("SLUS_990.17/gap_large.cpp", 2'250'000); // cost 126, no object
    source("runtime/overlay.cpp", 5'000'000);       // not translated: cost 1, object newer
    source("SLUS_990.17/notes.txt", 10);            // not a source
    // Its key names a file that does not exist, so its time cannot be read.
    source("nested/build/generated/FUN_lost.cpp", 100);
    object(objects + "SLUS_990.17/FUN_newer.cpp.o", std::chrono::seconds(60));
    object(objects + "SLUS_990.17/FUN_same.cpp.obj", std::chrono::seconds(0));
    object(objects + "SLUS_990.17/FUN_older.cpp.o", std::chrono::seconds(-60));
    object(objects + "runtime/overlay.cpp.o", std::chrono::seconds(60));
    object(objects + "nested/build/generated/FUN_lost.cpp.o", std::chrono::seconds(60));
    object("CMakeFiles/vlm.dir/main.cpp.o", std::chrono::seconds(60));

    CompilePlan plan;
    plan.scan(generated, build);

    ASSERT_EQ(plan.files.size(), 6u);
    EXPECT_TRUE(plan.files.at("SLUS_990.17/FUN_newer.cpp").compiled);
    EXPECT_TRUE(plan.files.at("SLUS_990.17/FUN_same.cpp").compiled);
    EXPECT_FALSE(plan.files.at("SLUS_990.17/FUN_older.cpp").compiled);
    EXPECT_FALSE(plan.files.at("SLUS_990.17/gap_large.cpp").compiled);
    EXPECT_TRUE(plan.files.at("runtime/overlay.cpp").compiled);
    EXPECT_FALSE(plan.files.at("FUN_lost.cpp").compiled);
    EXPECT_NEAR(plan.totalCost, 2 + 9 + 1 + 126 + 1 + 1, 1e-6);
    EXPECT_NEAR(plan.doneCost, 2 + 9 + 1, 1e-6);
    EXPECT_DOUBLE_EQ(plan.files.at("SLUS_990.17/gap_large.cpp").weight,
                     compileWeight("gap_large.cpp", 2'250'000));
    EXPECT_DOUBLE_EQ(plan.files.at("runtime/overlay.cpp").weight, 1);
    EXPECT_EQ(plan.left, 3u);
    EXPECT_EQ(plan.largeLeft, 1u);
}

TEST_F(CompilePlanScan, MissingFoldersGiveAnEmptyPlan) {
    CompilePlan plan;
    plan.scan(generated, build);
    EXPECT_TRUE(plan.files.empty());
    EXPECT_EQ(plan.totalCost, 0);
    EXPECT_EQ(plan.left, 0u);

    // Objects without a generated folder count nothing either.
    object("CMakeFiles/vlm.dir/build/generated/SLUS_990.17/FUN_1.cpp.o", std::chrono::seconds(0));
    plan.scan(generated, build);
    EXPECT_TRUE(plan.files.empty());
    EXPECT_EQ(plan.doneCost, 0);
}

} // namespace
} // namespace vlm::launcher
