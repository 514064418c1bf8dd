#include "launcher/shell/console_progress.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

using Status = StageState::Status;

StageState stateOf(Status status, double progress = -1.0, std::string detail = "", double remaining = -1.0,
                   double seconds = 0) {
    StageState state;
    state.status = status;
    state.progress = progress;
    state.detail = std::move(detail);
    state.remaining = remaining;
    state.seconds = seconds;
    return state;
}

TEST(ConsoleLine, ShowsWhatIsKnownOfTheStage) {
    const struct {
        Stage stage;
        StageState state;
        const char* line;
    } cases[] = {
        {Stage::CheckDisc, stateOf(Status::Running), "[launcher] Check the disc: running"},
        {Stage::CheckDisc, stateOf(Status::Running, 0.424, "1.00 GB of 4.00 GB"),
         "[launcher] Check the disc: running, 1.00 GB of 4.00 GB, 42%"},
        {Stage::Compile, stateOf(Status::Running, 0.5, "10 of 20", 150),
         "[launcher] Compile the game: running, 10 of 20, 50%, about 2 min left"},
        // A finished stage shows no percentage, but its time.
        {Stage::Compile, stateOf(Status::Done, 1.0, "20 of 20", -1, 12.6),
         "[launcher] Compile the game: done, 20 of 20 in 13 s"},
        {Stage::Unpack, stateOf(Status::AlreadyDone, 1.0, "Using this checkout", -1, 0.2),
         "[launcher] Unpack Velmora: already done, Using this checkout"},
        {Stage::Configure, stateOf(Status::Failed, 0.3, "", 60),
         "[launcher] Prepare the build: failed, about 1 min left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(consoleLine(c.stage, c.state), c.line);
    }
}

TEST(ConsoleProgress, PrintsChangesAndRunningStagesEveryThirtySeconds) {
    StageStates states;
    ConsoleProgress progress;
    EXPECT_TRUE(progress.due(states, 1000).empty()) << "stages that never leave waiting are never shown";

    states[Stage::CheckDisc] = stateOf(Status::Running, 0.1);
    EXPECT_EQ(progress.due(states, 1500),
              std::vector<std::string>{"[launcher] Check the disc: running, 10%"});
    states[Stage::CheckDisc].progress = 0.2;
    EXPECT_TRUE(progress.due(states, 2000).empty()) << "progress alone is not a change";
    // The heartbeat starts at 0 and beats when more than 30 s have passed since the last.
    EXPECT_TRUE(progress.due(states, 30000).empty());
    EXPECT_EQ(progress.due(states, 30001),
              std::vector<std::string>{"[launcher] Check the disc: running, 20%"});
    EXPECT_TRUE(progress.due(states, 60001).empty());
    EXPECT_EQ(progress.due(states, 60002).size(), 1u);

    states[Stage::CheckDisc] = stateOf(Status::Done, 1.0, "", -1, 40);
    states[Stage::CopyDisc] = stateOf(Status::Failed);
    const std::vector<std::string> expected = {"[launcher] Check the disc: done in 40 s",
                                               "[launcher] Copy the disc's files: failed"};
    EXPECT_EQ(progress.due(states, 60500), expected);
    EXPECT_TRUE(progress.due(states, 100000).empty()) << "no heartbeat once nothing runs";
}

} // namespace
} // namespace vlm::launcher
