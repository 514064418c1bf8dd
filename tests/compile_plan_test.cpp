#include "launcher/pipeline/compile_plan.h"
#include "launcher/pipeline/speed_fit.h"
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
    plan.files = {{"SLUS_990.17/FUN_1.cpp", {1, false}},
                  {"SLUS_990.17/FUN_2.cpp", {2, false}},
                  {"SLUS_990.17/gap_3.cpp", {150, false}}};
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

TEST(NinjaLogSeconds, TimesByOutputWithTheLatestLineWinning) {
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
    const auto seconds = ninjaLogSeconds(log);
    const std::unordered_map<std::string, double> expected = {
        {"CMakeFiles/cmake.verify_globs", 0.012}, {"a/FUN_1.cpp.o", 0.25}, {"src/runtime/vlm", 2.5}};
    EXPECT_EQ(seconds, expected);
    EXPECT_TRUE(ninjaLogSeconds("").empty());
    EXPECT_TRUE(ninjaLogSeconds("# ninja log v6\n").empty());
}

TEST(CompilePlanLearnTimes, LastTimesBecomeTheWorkAndScaleTheOthers) {
    CompilePlan plan = smallPlan(); // FUN_1 (1), FUN_2 (2), gap_3 (150)
    const std::string prefix = "src/runtime/CMakeFiles/vlm.dir/__/__/build/generated/SLUS_990.17/";
    plan.finish("build/generated/SLUS_990.17/FUN_1.cpp.o");
    // Without a log the work is the cost.
    EXPECT_DOUBLE_EQ(plan.totalWork, 153);
    EXPECT_DOUBLE_EQ(plan.doneWork, 1);

    plan.learnTimes("# ninja log v5\n"
                    "0\t4000\t0\t" +
                    prefix +
                    "FUN_1.cpp.o\th\n"
                    "0\t300000\t0\t" +
                    prefix +
                    "gap_3.cpp.o\th\n"
                    "0\t1000\t0\tsrc/runtime/CMakeFiles/vlm.dir/main.cpp.o\th\n"
                    "0\t3000\t0\tsrc/runtime/vlm\th\n");
    // 304 s for a cost of 151: FUN_2, not in the log, is worth its cost at that rate.
    EXPECT_DOUBLE_EQ(plan.secondsPerCost, 304.0 / 151.0);
    EXPECT_DOUBLE_EQ(plan.work(plan.files.at("SLUS_990.17/FUN_2.cpp")), 2 * 304.0 / 151.0);
    EXPECT_DOUBLE_EQ(plan.totalWork, 304 + 2 * 304.0 / 151.0);
    EXPECT_DOUBLE_EQ(plan.doneWork, 4);
    EXPECT_DOUBLE_EQ(plan.otherEdgeWork, 2); // the mean of main.cpp and the link
    EXPECT_TRUE(plan.finish("build/generated/SLUS_990.17/gap_3.cpp.o"));
    EXPECT_DOUBLE_EQ(plan.doneWork, 304);

    // A log naming none of the planned files leaves the costs as they are.
    CompilePlan unknown = smallPlan();
    unknown.learnTimes("0\t3000\t0\tsrc/runtime/vlm\th\n");
    EXPECT_DOUBLE_EQ(unknown.secondsPerCost, 1);
    EXPECT_DOUBLE_EQ(unknown.totalWork, 153);
    EXPECT_DOUBLE_EQ(unknown.otherEdgeWork, 3);
}

TEST(SpeedFit, LearnsWhatAnEdgeAndACostAreWorth) {
    // Samples (edges, cost, seconds) since the measurement started, and what 10 more
    // edges worth a cost of 1,000 are then expected to take.
    const struct {
        const char* name;
        std::vector<std::array<double, 3>> samples;
        double seconds;
    } cases[] = {
        {"none yet", {}, -1},
        {"nothing done", {{0, 0, 3}}, -1},
        // 2 s an edge and 0.1 s a unit of cost, told apart by a large file at 20 s.
        {"both terms", {{5, 5, 10.5}, {10, 10, 21}, {11, 210, 43}, {20, 219, 61.9}}, 120},
        // Edges and cost always in step: only one term can be learned; both fit
        // as well, so the edges are taken.
        {"in step", {{5, 5, 10}, {10, 10, 20}}, 20},
        // Nearly in step: fitted apart, noise would make a unit of cost worth
        // 0.75 s and the cost left 750 s; the edges alone are taken.
        {"nearly in step", {{5, 5, 10}, {10, 11, 20.5}, {20, 21, 40}}, 20},
        // Cost overrates nothing here but time follows the cost: a negative
        // per-edge worth is no answer, the cost term alone is.
        {"cost alone", {{10, 10, 1}, {11, 1010, 101}, {30, 1030, 103}}, 100},
    };
    for (const auto& c : cases) {
        SpeedFit fit;
        for (const auto& [edges, cost, seconds] : c.samples) {
            fit.add(edges, cost, seconds);
        }
        EXPECT_NEAR(fit.secondsFor(10, 1000), c.seconds, 0.5) << c.name;
        fit.reset();
        EXPECT_EQ(fit.secondsFor(10, 1000), -1) << c.name;
    }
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
