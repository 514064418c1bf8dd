// The Build page's figures: durations, the weighted overall share, the time
// beside the percentage and the text beside each stage.

#include "launcher/window/build_summary.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

using Status = StageState::Status;

StageState stage(Status status, double progress = -1, double seconds = 0, double remaining = -1,
                 std::uint64_t started = 0, std::string detail = {}) {
    StageState s;
    s.status = status;
    s.progress = progress;
    s.seconds = seconds;
    s.remaining = remaining;
    s.started = started;
    s.detail = std::move(detail);
    return s;
}

// The first `done` stages done, stage `done` in `running`, the rest waiting.
StageStates doneUpTo(std::size_t done, StageState running = stage(Status::Running)) {
    StageStates states{};
    for (std::size_t i = 0; i < done; ++i) {
        states[kStages[i]] = stage(Status::Done);
    }
    if (done < kStageCount) {
        states[kStages[done]] = running;
    }
    return states;
}

TEST(Duration, SecondsMinutesRoundedUpAndHours) {
    const std::pair<double, const char*> cases[] = {
        {0.4, "0 s"},
        {12, "12 s"},
        {59.4, "59 s"},
        {59.6, "60 s"},
        {60, "1 min"},
        {61, "2 min"},
        {754, "13 min"},
        {3599, "60 min"},
        {3600, "1 h 00 min"},
        {3 * 3600 + 5 * 60, "3 h 05 min"},
        {2 * 3600 + 5 * 60 + 59, "2 h 05 min"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(duration(seconds), text) << seconds;
    }
}

TEST(OverallFraction, WeighsStagesByTheirUsualLength) {
    EXPECT_EQ(overallFraction(StageStates{}), 0);
    EXPECT_NEAR(overallFraction(doneUpTo(kStageCount)), 1.0, 1e-12);
    // The stages before Configure done, Configure running with unknown progress.
    EXPECT_NEAR(overallFraction(doneUpTo(5)), 0.23, 1e-12);
    // The stages before Compile done, Compile at 40 %.
    EXPECT_NEAR(overallFraction(doneUpTo(6, stage(Status::Running, 0.4))), 0.55, 1e-12);
    // A stage skipped as already done counts fully; one that stopped (cancelled
    // or failed) as far as it came, so the percentage does not drop.
    StageStates skipped = doneUpTo(7);
    skipped[Stage::CheckDisc] = stage(Status::AlreadyDone);
    skipped[Stage::Compile] = stage(Status::Failed, 0.9);
    EXPECT_NEAR(overallFraction(skipped), 0.25 + 0.75 * 0.9, 1e-12);
    skipped[Stage::Compile] = stage(Status::Failed, 0);
    EXPECT_NEAR(overallFraction(skipped), 0.25, 1e-12);
}

TEST(ShownPercent, RoundsDownAndReachesAHundredOnlyWhenFinished) {
    EXPECT_EQ(shownPercent(StageStates{}), 0);
    EXPECT_EQ(shownPercent(doneUpTo(5)), 23);
    EXPECT_EQ(shownPercent(doneUpTo(6, stage(Status::Running, 0.4))), 55);
    // A compile at 99.6 % of its files has some left.
    EXPECT_EQ(shownPercent(doneUpTo(6, stage(Status::Running, 0.9995))), 99);
    EXPECT_EQ(shownPercent(doneUpTo(6, stage(Status::Running, 1.0))), 99);
    EXPECT_EQ(shownPercent(doneUpTo(7)), 100);
    StageStates skipped = doneUpTo(7);
    skipped[Stage::Unpack] = stage(Status::AlreadyDone);
    EXPECT_EQ(shownPercent(skipped), 100);
}

TEST(SummaryTime, EstimateElseTimeSpentAfterAMinute) {
    // A compile estimated at 754 s.
    EXPECT_EQ(summaryTime(doneUpTo(6, stage(Status::Running, 0.3, 0, 754)), 0), "about 13 min left");
    // No estimate, 2 h 5 min spent in the running stage, measured from its start.
    const std::uint64_t started = 1000;
    const std::uint64_t ticks = started + (2 * 3600 + 5 * 60) * 1000;
    EXPECT_EQ(summaryTime(doneUpTo(6, stage(Status::Running, -1, 0, -1, started)), ticks),
              "2 h 05 min so far");
    // Finished stages add their times to the running one's.
    StageStates spent = doneUpTo(2, stage(Status::Running, -1, 0, -1, started));
    spent[Stage::CheckDisc].seconds = 50;
    spent[Stage::CopyDisc].seconds = 9;
    EXPECT_EQ(summaryTime(spent, started + 500), "");
    EXPECT_EQ(summaryTime(spent, started + 1000), "1 min so far");
    // Under a minute and no estimate: nothing.
    EXPECT_EQ(summaryTime(doneUpTo(0, stage(Status::Running, -1, 0, -1, started)), started + 59000), "");
}

// Ninja says nothing while a large file compiles: the estimate goes on counting down.
TEST(SummaryTime, TheEstimateCountsDownUntilTheNextOne) {
    const struct {
        double remaining;
        std::uint64_t estimatedAt;
        std::uint64_t ticks;
        double shown;
    } cases[] = {
        {754, 0, 99'000, 754},     // not made by a clock: shown as it is
        {754, 1'000, 1'000, 754},  // just made
        {754, 1'000, 61'000, 694}, // a minute later
        {754, 1'000, 900'000, 1},  // overdue: still a second while the stage runs
        {0.5, 1'000, 5'000, 0.5},  // under a second already
        {-1, 1'000, 5'000, -1},    // none
        {754, 61'000, 1'000, 754}, // a clock reading from before the estimate
    };
    for (const auto& c : cases) {
        StageState compile = stage(Status::Running, 0.3, 0, c.remaining);
        compile.estimatedAt = c.estimatedAt;
        EXPECT_DOUBLE_EQ(remainingAt(compile, c.ticks), c.shown) << c.remaining << " at " << c.ticks;
        EXPECT_DOUBLE_EQ(timeLeft(doneUpTo(6, compile), c.ticks), c.shown)
            << c.remaining << " at " << c.ticks;
    }
    StageState compile = stage(Status::Running, 0.3, 0, 754, 0, "1 of 2");
    compile.estimatedAt = 1'000;
    EXPECT_EQ(summaryTime(doneUpTo(6, compile), 61'000), "about 12 min left");
    EXPECT_EQ(stageFigures(compile, 61'000), "1 of 2  about 12 min left");
}

TEST(StageInfo, DetailThenTwoSpacesAndTheTime) {
    struct Case {
        StageState stage;
        std::uint64_t ticks;
        const char* info;
    };
    const Case cases[] = {
        {stage(Status::Done, 1, 0.4, -1, 0, "4.18 GB checked"), 0, "4.18 GB checked"},
        {stage(Status::Done, 1, 12, -1, 0, "4.18 GB checked"), 0, "4.18 GB checked  12 s"},
        {stage(Status::AlreadyDone, 1, 12), 0, "12 s"},
        {stage(Status::Failed, 0.5, 61, -1, 0, "3 of 9"), 0, "3 of 9  2 min"},
        {stage(Status::Running, 0.47, 222, 214, 0, "6,647 of 14,249"), 0,
         "6,647 of 14,249  about 4 min left"},
        {stage(Status::Running, -1, 0, -1, 5000, "Ready"), 5000 + 59000, "Ready"},
        {stage(Status::Running, -1, 0, -1, 5000, "Ready"), 5000 + 60000, "Ready  1 min so far"},
        // A running stage without a start time (a preview) counts its seconds.
        {stage(Status::Running, -1, 222), 0, "4 min so far"},
        {stage(Status::Waiting), 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stageFigures(c.stage, c.ticks), c.info) << c.info;
    }
}

} // namespace
} // namespace vlm::launcher
