#include "launcher/pipeline/pipeline.h"
#include "support/pipeline_run.h"
#include "support/test_support.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using Status = StageState::Status;
using vlm::test::allSucceedBut;
using vlm::test::awaitEnd;
using vlm::test::readFile;
using vlm::test::splitLines;
using vlm::test::TempDir;

void waitForCancel(const Pipeline& pipeline) {
    while (!pipeline.cancelRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void waitUntilRunning(const Pipeline& pipeline, Stage stage) {
    while (pipeline.stages()[stage].status != Status::Running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

StageBodies allSucceed() {
    return allSucceedBut<StageBody>();
}

// A workspace, and a source tree the bodies never look at.
class PipelineTest : public ::testing::Test {
protected:
    PipelineTest() {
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
    awaitEnd(pipeline);

    EXPECT_TRUE(pipeline.snapshot().succeeded);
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
        Pipeline pipeline(allSucceedBut<StageBody>({{Stage::Unpack, c.unpack}}));
        pipeline.start(options, {});
        awaitEnd(pipeline);

        const StageStates states = pipeline.stages();
        EXPECT_EQ(states[Stage::CopyDisc].status, Status::Done);
        EXPECT_EQ(states[Stage::Unpack].status, c.unpackStatus);
        EXPECT_EQ(pipeline.error(), c.error);
        EXPECT_EQ(pipeline.snapshot().succeeded, c.error.empty());
        EXPECT_EQ(states[Stage::BuildRecompiler].status, c.error.empty() ? Status::Done : Status::Waiting);
        if (c.unpackStatus == Status::AlreadyDone) {
            EXPECT_EQ(states[Stage::Unpack].progress, 1.0);
            EXPECT_EQ(states[Stage::Unpack].detail, "Using this checkout");
        }
    }
}

TEST_F(PipelineTest, AFailedPreparationEndsTheRunBeforeAnyStage) {
    std::atomic<int> prepared{0};
    Pipeline pipeline(RunSteps{[&](StageContext& c) {
                                   ++prepared;
                                   return c.pipeline.fail("nothing to build from");
                               },
                               allSucceed()});
    pipeline.start(options, {});
    awaitEnd(pipeline);

    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(pipeline.snapshot().succeeded);
    EXPECT_EQ(statuses(pipeline), std::vector<Status>(kStageCount, Status::Waiting));
    EXPECT_EQ(pipeline.error(), "nothing to build from");
}

TEST_F(PipelineTest, CancelWhileABodyRunsFailsThatStage) {
    Pipeline pipeline(allSucceedBut<StageBody>({{Stage::Compile, [](StageContext& c) {
                                                     waitForCancel(c.pipeline);
                                                     return false;
                                                 }}}));
    pipeline.start(options, {});
    waitUntilRunning(pipeline, Stage::Compile);
    pipeline.cancel();
    awaitEnd(pipeline);

    EXPECT_EQ(pipeline.stages()[Stage::Compile].status, Status::Failed);
    EXPECT_EQ(pipeline.error(), "Cancelled.");
    EXPECT_FALSE(pipeline.snapshot().succeeded);
}

TEST_F(PipelineTest, CancelBetweenStagesLeavesTheNextWaiting) {
    Pipeline pipeline(allSucceedBut<StageBody>({{Stage::CopyDisc, [](StageContext& c) {
                                                     c.pipeline.cancel();
                                                     return true;
                                                 }}}));
    pipeline.start(options, {});
    awaitEnd(pipeline);

    const std::vector<Status> expected = {Status::Done,    Status::Done,    Status::Waiting, Status::Waiting,
                                          Status::Waiting, Status::Waiting, Status::Waiting};
    EXPECT_EQ(statuses(pipeline), expected);
    EXPECT_EQ(pipeline.error(), "Cancelled.");
    EXPECT_FALSE(pipeline.snapshot().succeeded);
}

// A second run on a workspace in use ends before its first stage and leaves the first's log alone.
TEST_F(PipelineTest, ASecondRunOnTheSameWorkspaceIsRefused) {
    std::atomic<bool> release{false};
    Pipeline first(allSucceedBut<StageBody>({{Stage::CheckDisc, [&](StageContext& c) {
                                                  c.pipeline.line("first run");
                                                  while (!release) {
                                                      std::this_thread::sleep_for(
                                                          std::chrono::milliseconds(1));
                                                  }
                                                  return true;
                                              }}}));
    first.start(options, {});
    waitUntilRunning(first, Stage::CheckDisc);

    Pipeline second(allSucceed());
    const vlm::test::RunOutcome refused = vlm::test::runToEnd(second, options);
    EXPECT_EQ(refused.error, "Another build is using " + options.workspace.string() +
                                 ". Wait for it to end or choose another folder.");
    EXPECT_EQ(refused.stages[Stage::CheckDisc].status, Status::Waiting);
    release = true;
    awaitEnd(first);
    EXPECT_TRUE(first.snapshot().succeeded);
    EXPECT_EQ(logFileLines().at(1), "first run");

    // Once the first has ended the folder is free again.
    EXPECT_TRUE(vlm::test::runToEnd(second, options).succeeded);
}

TEST_F(PipelineTest, AWorkspaceThatIsAFileIsRefused) {
    vlm::test::writeFile(options.workspace, "");
    Pipeline pipeline(allSucceed());
    const vlm::test::RunOutcome outcome = vlm::test::runToEnd(pipeline, options);
    EXPECT_TRUE(
        outcome.error.starts_with("Cannot make the workspace folder " + options.workspace.string() + ": "))
        << outcome.error;
    EXPECT_EQ(outcome.stages[Stage::CheckDisc].status, Status::Waiting);
}

TEST_F(PipelineTest, StartIsIgnoredWhileARunIsActive) {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    Pipeline pipeline(allSucceedBut<StageBody>({{Stage::CheckDisc, [&](StageContext&) {
                                                     ++runs;
                                                     while (!release) {
                                                         std::this_thread::sleep_for(
                                                             std::chrono::milliseconds(1));
                                                     }
                                                     return true;
                                                 }}}));
    pipeline.start(options, {});
    pipeline.start(options, {});
    release = true;
    awaitEnd(pipeline);
    EXPECT_EQ(runs, 1);

    // Once finished, the next start runs again from the first stage.
    pipeline.start(options, {});
    awaitEnd(pipeline);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(pipeline.snapshot().succeeded);
}

TEST_F(PipelineTest, KeepsTheNewest4000LinesAndTheFileKeepsAll) {
    Pipeline pipeline(allSucceedBut<StageBody>({{Stage::CheckDisc, [](StageContext& c) {
                                                     for (int i = 1; i <= 4000; ++i) {
                                                         c.pipeline.line("line " + std::to_string(i));
                                                     }
                                                     return c.pipeline.fail("stop here");
                                                 }}}));
    const std::uint64_t before = pipeline.snapshot().logVersion;
    pipeline.start(options, {});
    awaitEnd(pipeline);

    const std::vector<std::string> lines = pipeline.log(5000);
    ASSERT_EQ(lines.size(), 4000u);
    EXPECT_EQ(lines.front(), "line 1"); // the "== " line, logged first, was dropped
    EXPECT_EQ(lines.back(), "line 4000");
    EXPECT_EQ(pipeline.log(2), (std::vector<std::string>{"line 3999", "line 4000"}));
    EXPECT_TRUE(pipeline.log(0).empty());
    EXPECT_EQ(pipeline.snapshot().logVersion, before + 1 + 4001);
    EXPECT_EQ(logFileLines().size(), 4001u);
}

TEST_F(PipelineTest, EachRunRewritesTheLogFile) {
    int run = 0;
    Pipeline pipeline(allSucceedBut<StageBody>({{Stage::CheckDisc, [&](StageContext& c) {
                                                     c.pipeline.line("run " + std::to_string(++run));
                                                     return true;
                                                 }}}));
    for (int i = 0; i < 2; ++i) {
        pipeline.start(options, {});
        awaitEnd(pipeline);
    }
    const std::vector<std::string> lines = logFileLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "run 2");
}

// Stage times and `started` come from the pipeline's clock.
TEST_F(PipelineTest, TimesTheStagesOnItsClock) {
    using std::chrono::steady_clock;
    std::atomic<std::int64_t> nowMs{5000};
    Pipeline pipeline(allSucceedBut<StageBody>({{Stage::Translate, [&](StageContext&) {
                                                     nowMs += 2500;
                                                     return true;
                                                 }}}));
    pipeline.setClock([&] { return steady_clock::time_point(std::chrono::milliseconds(nowMs.load())); });
    pipeline.start(options, {});
    awaitEnd(pipeline);

    const StageStates states = pipeline.stages();
    EXPECT_EQ(states[Stage::CheckDisc].started, 5000u);
    EXPECT_EQ(states[Stage::CheckDisc].seconds, 0.0);
    EXPECT_EQ(states[Stage::Translate].seconds, 2.5);
    EXPECT_EQ(states[Stage::Compile].started, 7500u);
    EXPECT_EQ(pipeline.milliseconds(), 7500u);
}

TEST_F(PipelineTest, WaitIsBoundedAndEndsWithTheRun) {
    std::atomic<bool> release{false};
    Pipeline pipeline(allSucceedBut<StageBody>({{Stage::CheckDisc, [&](StageContext&) {
                                                     while (!release) {
                                                         std::this_thread::sleep_for(
                                                             std::chrono::milliseconds(1));
                                                     }
                                                     return true;
                                                 }}}));
    EXPECT_TRUE(pipeline.wait(std::chrono::milliseconds(0))) << "nothing runs before the first start";
    pipeline.start(options, {});
    EXPECT_FALSE(pipeline.wait(std::chrono::milliseconds(20)));
    release = true;
    EXPECT_TRUE(pipeline.wait(std::chrono::minutes(1)));
    EXPECT_FALSE(pipeline.snapshot().running);
    EXPECT_TRUE(pipeline.snapshot().succeeded);
}

// A window sleeps until woken: every change it shows wakes it once the change
// can be read, and the last wake comes when the run is over.
TEST_F(PipelineTest, WakesItsWatcherAfterEachChangeAndLastWhenTheRunIsOver) {
    struct Seen {
        bool running;
        StageStates stages;
        std::vector<std::string> lastLine;
    };
    std::vector<Seen> seen; // written on the worker, read once it is joined
    {
        Pipeline pipeline(allSucceedBut<StageBody>({{Stage::Unpack,
                                                     [](StageContext& c) {
                                                         c.pipeline.skip(Stage::Unpack,
                                                                         "Using this checkout");
                                                         return true;
                                                     }},
                                                    {Stage::Compile, [](StageContext& c) {
                                                         c.pipeline.set(Stage::Compile, 0.5, "half");
                                                         c.pipeline.line("half way");
                                                         return true;
                                                     }}}));
        pipeline.setWakeUp([&] {
            seen.push_back({pipeline.snapshot().running, pipeline.stages(), pipeline.log(1)});
        });
        pipeline.start(options, {});
        awaitEnd(pipeline);
    }
    const auto any = [&](const std::function<bool(const Seen&)>& wanted) {
        return std::any_of(seen.begin(), seen.end(), wanted);
    };
    EXPECT_TRUE(any([](const Seen& s) {
        return s.stages[Stage::Unpack].status == Status::AlreadyDone &&
               s.stages[Stage::BuildRecompiler].status == Status::Waiting;
    })) << "the skip";
    EXPECT_TRUE(any([](const Seen& s) {
        return s.stages[Stage::Compile].detail == "half" &&
               s.lastLine != std::vector<std::string>{"half way"};
    })) << "the progress";
    EXPECT_TRUE(any([](const Seen& s) { return s.lastLine == std::vector<std::string>{"half way"}; }))
        << "the line";
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.back().running);
    EXPECT_EQ(seen.back().stages[Stage::Compile].status, Status::Done);
}

TEST_F(PipelineTest, DestroyingARunningPipelineStopsAndJoinsIt) {
    std::atomic<bool> sawCancel{false};
    {
        Pipeline pipeline(allSucceedBut<StageBody>({{Stage::BuildRecompiler, [&](StageContext& c) {
                                                         waitForCancel(c.pipeline);
                                                         sawCancel = true;
                                                         return false;
                                                     }}}));
        pipeline.start(options, {});
        waitUntilRunning(pipeline, Stage::BuildRecompiler);
    }
    EXPECT_TRUE(sawCancel);
}

TEST(StageNames, TitlesAndStatusNames) {
    EXPECT_STREQ(stageTitle(Stage::CopyDisc), "Copy the disc's files");
    EXPECT_STREQ(stageTitle(static_cast<Stage>(kStageCount)), "");
    EXPECT_STREQ(statusName(Status::AlreadyDone), "already done");
    EXPECT_STREQ(statusName(static_cast<Status>(kStatusCount)), "");
}

} // namespace
} // namespace vlm::launcher
