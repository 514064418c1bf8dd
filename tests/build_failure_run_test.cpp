// Failed builds through the real pipeline with real processes: Ninja, the
// shell, a compiler and stand-ins that end the way real tools do.

#include "launcher/foundation/paths.h"
#include "launcher/pipeline/pipeline.h"
#include "support/pipeline_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::allSucceedBut;
using test::readFile;
using test::writeFile;

#ifndef _WIN32 // signals and a POSIX shell

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class FailedBuild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::findOnPath("ninja")) {
            GTEST_SKIP() << "ninja is not installed";
        }
        options.workspace = dir / "work";
        options.repo = dir / "repo";
        options.jobs = 4;
        fs::create_directories(options.repo / "build");
    }

    // A Ninja build in the game build folder with one edge per command.
    void writeBuild(const std::vector<std::string>& commands) {
        std::string ninja = "rule run\n  command = $cmd\n";
        for (std::size_t i = 0; i < commands.size(); ++i) {
            ninja += "build out" + std::to_string(i) + ": run\n  cmd = " + commands[i] + "\n";
        }
        writeFile(game() / "build.ninja", ninja);
    }

    fs::path game() const { return options.repo / "build" / "game"; }

    // Runs the compile stage with `args`, which expects to need `space` bytes
    // on disk (0: unknown), and returns what the run left.
    test::RunOutcome compile(std::vector<std::string> args, std::uint64_t space = 0) {
        pipeline.emplace(allSucceedBut<StageBody>({{Stage::Compile, [args, space](StageContext& c) {
                                                        c.pipeline.expectSpace(space);
                                                        return c.pipeline.command(Stage::Compile, args);
                                                    }}}));
        return test::runToEnd(*pipeline, options);
    }

    test::RunOutcome ninja(std::uint64_t space = 0) {
        return compile({"ninja", "-C", pathUtf8(game()), "-j", "4"}, space);
    }

    test::TempDir dir;
    PipelineOptions options;
    std::optional<Pipeline> pipeline;
};

TEST_F(FailedBuild, ACompilerKilledPartwayIsOutOfMemory) {
    const fs::path compiler = dir / "cc1plus";
    writeFile(compiler, "#!/bin/sh\necho \"compiling $1\"\nkill -KILL $$\n");
    fs::permissions(compiler, fs::perms::owner_all);
    writeBuild({"true", pathUtf8(compiler) + " game.cpp"});

    const test::RunOutcome run = ninja();
    ASSERT_FALSE(run.succeeded);
    EXPECT_EQ(run.error, "Compile the game failed; the log shows why.");
    const std::optional<FailureCause> cause = pipeline->failure();
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->kind, FailureKind::OutOfMemory);
    EXPECT_EQ(cause->retryJobs, 2);
    EXPECT_EQ(cause->command, pathUtf8(compiler) + " game.cpp");
    EXPECT_EQ(run.errorCause, cause->cause);
    EXPECT_TRUE(contains(run.errorCause, "4 compile jobs ran at once")) << run.errorCause;
    EXPECT_TRUE(contains(readFile(options.workspace / "launcher.log"), "\nCause: out of memory: "));
}

TEST_F(FailedBuild, AToolEndedBySegfaultCrashed) {
    const test::RunOutcome run = compile({"sh", "-c", "echo translating; kill -SEGV $$"});
    ASSERT_FALSE(run.succeeded);
    const std::optional<FailureCause> cause = pipeline->failure();
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->kind, FailureKind::ToolCrashed);
    EXPECT_EQ(cause->action, FailureAction::CopyReport);
    EXPECT_EQ(cause->tool, "sh");
    EXPECT_EQ(cause->command, "sh -c echo translating; kill -SEGV $$");
    EXPECT_TRUE(run.errorCause.starts_with("sh crashed: the fault is in the tool")) << run.errorCause;
}

TEST_F(FailedBuild, AMissingHeaderIsNamed) {
    if (!test::findOnPath("c++")) {
        GTEST_SKIP() << "no C++ compiler";
    }
    writeFile(game() / "game.cpp", "#include \"vlm/missing_piece.h\"\nint main() {}\n");
    writeBuild({"c++ -c " + pathUtf8(game() / "game.cpp") + " -o " + pathUtf8(game() / "game.o")});

    const test::RunOutcome run = ninja();
    ASSERT_FALSE(run.succeeded);
    const std::optional<FailureCause> cause = pipeline->failure();
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->kind, FailureKind::MissingPiece);
    EXPECT_EQ(cause->missing, "vlm/missing_piece.h");
    EXPECT_EQ(run.errorCause, "The build cannot find vlm/missing_piece.h, which the game needs.");
}

TEST_F(FailedBuild, AFullDiskDuringTheBuildNamesTheFolderAndWhatIsFree) {
    const test::SmallDisk small(std::uint64_t{1} << 20);
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    options.repo = small.path() / "repo";
    fs::create_directories(game());
    writeBuild({"head -c 4000000 /dev/zero > " + pathUtf8(game() / "big.o")});

    const test::RunOutcome run = ninja(4'000'000'000);
    ASSERT_FALSE(run.succeeded);
    const std::optional<FailureCause> cause = pipeline->failure();
    ASSERT_TRUE(cause.has_value()) << run.error;
    EXPECT_EQ(cause->kind, FailureKind::DiskFull);
    EXPECT_EQ(cause->action, FailureAction::OpenFolder);
    EXPECT_TRUE(run.errorCause.starts_with("The disk is full: " + pathUtf8(options.repo / "build") + " has "))
        << run.errorCause;
    EXPECT_TRUE(run.errorCause.ends_with(
        ", and a build needs about 4.00 GB. Free some space there, then build again."))
        << run.errorCause;
}

TEST_F(FailedBuild, AnOrdinaryCompileErrorKeepsTheMessageAndShowsTheFirstErrorLine) {
    writeBuild(
        {"echo 'game.cpp:3:1: error: expected declaration' && echo 'game.cpp:9:1: error: later' && false"});
    const test::RunOutcome run = ninja();
    ASSERT_FALSE(run.succeeded);
    EXPECT_EQ(run.error, "Compile the game failed; the log shows why.");
    EXPECT_EQ(run.errorCause, "game.cpp:3:1: error: expected declaration");
    ASSERT_TRUE(pipeline->failure().has_value());
    EXPECT_EQ(pipeline->failure()->kind, FailureKind::Unknown);
}

TEST_F(FailedBuild, AStopIsNoCause) {
    writeBuild({"sleep 30"});
    pipeline.emplace(allSucceedBut<StageBody>(
        {{Stage::Compile, [this](StageContext& c) {
              c.pipeline.cancel();
              return c.pipeline.command(Stage::Compile, {"ninja", "-C", pathUtf8(game())});
          }}}));
    const test::RunOutcome run = test::runToEnd(*pipeline, options);
    EXPECT_EQ(run.error, "Cancelled.");
    EXPECT_EQ(run.errorCause, "");
    EXPECT_FALSE(pipeline->failure().has_value());
}

#endif

// The mark of a run under way: there while it runs, gone once it ended, so only
// a run that never ended leaves it for the next start.
TEST(UnfinishedRun, TheWorkspaceIsMarkedOnlyWhileARunIsUnderWay) {
    test::TempDir dir;
    PipelineOptions options;
    options.workspace = dir / "work";
    options.repo = dir / "repo";
    bool markedDuring = false;
    Pipeline pipeline(allSucceedBut<StageBody>({{Stage::Compile, [&](StageContext& c) {
                                                     markedDuring = lastRunUnfinished(c.options.workspace);
                                                     return false;
                                                 }}}));
    EXPECT_FALSE(lastRunUnfinished(options.workspace));
    test::runToEnd(pipeline, options);
    EXPECT_TRUE(markedDuring);
    EXPECT_FALSE(lastRunUnfinished(options.workspace));
}

} // namespace
} // namespace vlm::launcher
