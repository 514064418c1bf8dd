#include "launcher/build_stages.h"
#include "launcher/pipeline.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <thread>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using Status = StageState::Status;
using vlm::test::readFile;
using vlm::test::splitLines;
using vlm::test::TempDir;
using vlm::test::writeFile;

void waitUntilDone(const Pipeline& pipeline) {
    for (int i = 0; i < 20000 && pipeline.running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(pipeline.running) << "the run did not end";
}

void waitForCancel(const Pipeline& pipeline) {
    while (!pipeline.cancelRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

StageBodies allSucceed() {
    StageBodies bodies;
    bodies.fill([](StageContext&) { return true; });
    return bodies;
}

// A source tree with an empty hash file and a workspace beside it.
class PipelineTest : public ::testing::Test {
protected:
    PipelineTest() {
        writeFile(dir / "repo" / "setup.py", "");
        writeFile(dir / "repo" / "config" / "SLUS_990.17" / "hashes.json", "{}");
        options.repo = dir / "repo";
        options.workspace = dir / "games";
        options.disc = dir / "disc.iso";
    }

    std::vector<Status> statuses(const Pipeline& pipeline) const {
        std::vector<Status> out;
        for (const StageState& state : pipeline.stages()) {
            out.push_back(state.status);
        }
        return out;
    }

    std::vector<std::string> logFileLines() const {
        return splitLines(readFile(options.workspace / "launcher.log"));
    }

    TempDir dir;
    PipelineOptions options;
};

TEST_F(PipelineTest, RunsEveryStageInOrderAndLogsEachSection) {
    Pipeline pipeline(allSucceed());
    pipeline.start(options, {});
    waitUntilDone(pipeline);

    EXPECT_TRUE(pipeline.succeeded);
    EXPECT_EQ(pipeline.error(), "");
    for (const StageState& state : pipeline.stages()) {
        EXPECT_EQ(state.status, Status::Done);
        EXPECT_EQ(state.progress, 1.0);
        EXPECT_EQ(state.remaining, -1.0);
    }
    const std::vector<std::string> expected = {
        "== Check the disc",     "== Copy the disc's files", "== Unpack Velmora",   "== Build the recompiler",
        "== Translate the game", "== Prepare the build",     "== Compile the game",
    };
    EXPECT_EQ(pipeline.log(100), expected);
    EXPECT_EQ(logFileLines(), expected);
}

TEST_F(PipelineTest, StageOutcomes) {
    struct Case {
        const char* name;
        StageBody unpack;
        Status unpackStatus;
        std::string error;
    };
    const Case cases[] = {
        {"skip keeps already done",
         [](StageContext& c) {
             c.pipeline.skip(Stage::Unpack, "Using this checkout");
             return true;
         },
         Status::AlreadyDone, ""},
        {"silent failure gets the title", [](StageContext&) { return false; }, Status::Failed,
         "Unpack Velmora failed; see the log."},
        {"a body's own message wins",
         [](StageContext& c) {
             c.pipeline.fail("first");
             return c.pipeline.fail("second");
         },
         Status::Failed, "first"},
        {"no body fails", StageBody{}, Status::Failed, "Unpack Velmora failed; see the log."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageBodies bodies = allSucceed();
        bodies[2] = c.unpack;
        Pipeline pipeline(bodies);
        pipeline.start(options, {});
        waitUntilDone(pipeline);

        const StageStates states = pipeline.stages();
        EXPECT_EQ(states[1].status, Status::Done);
        EXPECT_EQ(states[2].status, c.unpackStatus);
        EXPECT_EQ(pipeline.error(), c.error);
        EXPECT_EQ(pipeline.succeeded, c.error.empty());
        EXPECT_EQ(states[3].status, c.error.empty() ? Status::Done : Status::Waiting);
        if (c.unpackStatus == Status::AlreadyDone) {
            EXPECT_EQ(states[2].progress, 1.0);
            EXPECT_EQ(states[2].detail, "Using this checkout");
        }
    }
}

TEST_F(PipelineTest, UnreadableHashesEndTheRunBeforeAnyStage) {
    fs::remove(options.repo / "config" / "SLUS_990.17" / "hashes.json");
    Pipeline pipeline(allSucceed());
    pipeline.start(options, {});
    waitUntilDone(pipeline);

    EXPECT_FALSE(pipeline.succeeded);
    EXPECT_EQ(statuses(pipeline), std::vector<Status>(kStageCount, Status::Waiting));
    EXPECT_EQ(pipeline.error(), "The source tree has no " +
                                    (options.repo / "config" / "SLUS_990.17" / "hashes.json").string() + ".");
}

TEST_F(PipelineTest, CancelWhileABodyRunsFailsThatStage) {
    StageBodies bodies = allSucceed();
    bodies[6] = [](StageContext& c) {
        waitForCancel(c.pipeline);
        return false;
    };
    Pipeline pipeline(bodies);
    pipeline.start(options, {});
    while (pipeline.stages()[6].status != Status::Running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pipeline.cancel();
    waitUntilDone(pipeline);

    EXPECT_EQ(pipeline.stages()[6].status, Status::Failed);
    EXPECT_EQ(pipeline.error(), "Cancelled.");
    EXPECT_FALSE(pipeline.succeeded);
}

TEST_F(PipelineTest, CancelBetweenStagesLeavesTheNextWaiting) {
    StageBodies bodies = allSucceed();
    bodies[1] = [](StageContext& c) {
        c.pipeline.cancel();
        return true;
    };
    Pipeline pipeline(bodies);
    pipeline.start(options, {});
    waitUntilDone(pipeline);

    const std::vector<Status> expected = {Status::Done,    Status::Done,    Status::Waiting, Status::Waiting,
                                          Status::Waiting, Status::Waiting, Status::Waiting};
    EXPECT_EQ(statuses(pipeline), expected);
    EXPECT_EQ(pipeline.error(), "");
    EXPECT_FALSE(pipeline.succeeded);
}

TEST_F(PipelineTest, StartIsIgnoredWhileARunIsActive) {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    StageBodies bodies = allSucceed();
    bodies[0] = [&](StageContext&) {
        ++runs;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    Pipeline pipeline(bodies);
    pipeline.start(options, {});
    pipeline.start(options, {});
    release = true;
    waitUntilDone(pipeline);
    EXPECT_EQ(runs, 1);

    // Once finished, the next start runs again from the first stage.
    pipeline.start(options, {});
    waitUntilDone(pipeline);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(pipeline.succeeded);
}

TEST_F(PipelineTest, KeepsTheNewest4000LinesAndTheFileKeepsAll) {
    StageBodies bodies = allSucceed();
    bodies[0] = [](StageContext& c) {
        for (int i = 1; i <= 4000; ++i) {
            c.pipeline.line("line " + std::to_string(i));
        }
        return c.pipeline.fail("stop here");
    };
    Pipeline pipeline(bodies);
    const std::uint64_t before = pipeline.logVersion;
    pipeline.start(options, {});
    waitUntilDone(pipeline);

    const std::vector<std::string> lines = pipeline.log(5000);
    ASSERT_EQ(lines.size(), 4000u);
    EXPECT_EQ(lines.front(), "line 1"); // the "== " line, logged first, was dropped
    EXPECT_EQ(lines.back(), "line 4000");
    EXPECT_EQ(pipeline.log(2), (std::vector<std::string>{"line 3999", "line 4000"}));
    EXPECT_TRUE(pipeline.log(0).empty());
    EXPECT_EQ(pipeline.logVersion, before + 1 + 4001);
    EXPECT_EQ(logFileLines().size(), 4001u);
}

TEST_F(PipelineTest, EachRunRewritesTheLogFileAndDeletesTheBuiltMarker) {
    writeFile(builtMarker(options.repo), "old build\n");
    StageBodies bodies = allSucceed();
    int run = 0;
    bodies[0] = [&](StageContext& c) {
        c.pipeline.line("run " + std::to_string(++run));
        EXPECT_FALSE(fs::exists(builtMarker(c.options.repo)));
        return true;
    };
    Pipeline pipeline(bodies);
    for (int i = 0; i < 2; ++i) {
        pipeline.start(options, {});
        waitUntilDone(pipeline);
    }
    const std::vector<std::string> lines = logFileLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "run 2");
}

TEST_F(PipelineTest, SharesTheRunsValuesWithTheBodies) {
    options.jobs = -3;
    StageBodies bodies = allSucceed();
    bodies[0] = [&](StageContext& c) {
        EXPECT_EQ(c.jobs, "1");
        EXPECT_EQ(c.extractedDisc, options.workspace / "Extracted_Usa");
        EXPECT_EQ(c.recompiler, recompilerPath(options.repo));
        EXPECT_TRUE(c.cmakeArgs.empty());
        EXPECT_EQ(c.hashes.kind, JsonValue::Kind::Object);
        return true;
    };
    Pipeline pipeline(bodies);
    pipeline.start(options, {});
    waitUntilDone(pipeline);
    EXPECT_TRUE(pipeline.succeeded);
}

TEST_F(PipelineTest, DestroyingARunningPipelineStopsAndJoinsIt) {
    std::atomic<bool> sawCancel{false};
    StageBodies bodies = allSucceed();
    bodies[3] = [&](StageContext& c) {
        waitForCancel(c.pipeline);
        sawCancel = true;
        return false;
    };
    {
        Pipeline pipeline(bodies);
        pipeline.start(options, {});
        while (pipeline.stages()[3].status != Status::Running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(sawCancel);
}

TEST(StageNames, TitlesAndStatusNames) {
    EXPECT_STREQ(stageTitle(Stage::CopyDisc), "Copy the disc's files");
    EXPECT_STREQ(stageTitle(static_cast<Stage>(7)), "");
    EXPECT_STREQ(statusName(Status::AlreadyDone), "already done");
    EXPECT_STREQ(statusName(static_cast<Status>(5)), "");
}

} // namespace
} // namespace vlm::launcher
