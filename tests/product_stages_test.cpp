// What the launcher's run prepares before its first stage, and shares with the bodies.

#include "launcher/foundation/source_tree.h"
#include "launcher/foundation/text_format.h"
#include "launcher/stages/build_stages.h"
#include "launcher/stages/product_stages.h"
#include "support/pipeline_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <limits>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using Status = StageState::Status;
using test::writeFile;

class ProductRun : public testing::Test {
protected:
    ProductRun() {
        test::writeSourceTree(dir / "repo");
        options.repo = dir / "repo";
        options.workspace = dir / "games";
        options.disc = dir / "disc.iso";
    }

    test::RunOutcome run(const BuildBodies& bodies) {
        Pipeline pipeline(buildSteps(bodies));
        return test::runToEnd(pipeline, options);
    }

    test::TempDir dir;
    PipelineOptions options;
};

TEST_F(ProductRun, UnreadableHashesEndTheRunBeforeAnyStage) {
    fs::remove(hashesPath(options.repo));
    const test::RunOutcome outcome = run(test::allSucceedBut<BuildBody>());

    EXPECT_FALSE(outcome.succeeded);
    for (const StageState& state : outcome.stages) {
        EXPECT_EQ(state.status, Status::Waiting);
    }
    EXPECT_EQ(outcome.error, "The source tree has no " + hashesPath(options.repo).string() + ".");
}

TEST_F(ProductRun, EachRunDeletesTheBuiltMarker) {
    writeFile(builtMarker(options.repo), "old build\n");
    bool markerGone = false;
    const BuildBodies bodies =
        test::allSucceedBut<BuildBody>({{Stage::CheckDisc, [&](StageContext& c, const BuildInputs&) {
                                             markerGone = !fs::exists(builtMarker(c.options.repo));
                                             return true;
                                         }}});
    EXPECT_TRUE(run(bodies).succeeded);
    EXPECT_TRUE(markerGone);
}

TEST_F(ProductRun, SharesTheRunsValuesWithTheBodies) {
    options.jobs = -3;
    const BuildBodies bodies = test::allSucceedBut<BuildBody>(
        {{Stage::CheckDisc, [&](StageContext&, const BuildInputs& inputs) {
              EXPECT_EQ(inputs.jobs, "1");
              EXPECT_EQ(inputs.extractedDisc, options.workspace / "Extracted_Usa");
              EXPECT_EQ(inputs.recompiler, recompilerPath(options.repo));
              EXPECT_TRUE(inputs.cmakeArgs.empty());
              EXPECT_EQ(inputs.hashes.kind, JsonValue::Kind::Object);
              return true;
          }}});
    EXPECT_TRUE(run(bodies).succeeded);
}

// The count is settled once by whoever starts the run (jobsToRun); the run takes it as it is.
TEST_F(ProductRun, UsesTheJobCountItIsGiven) {
    options.jobs = std::numeric_limits<std::int32_t>::max();
    std::string jobs;
    const BuildBodies bodies =
        test::allSucceedBut<BuildBody>({{Stage::CheckDisc, [&](StageContext&, const BuildInputs& inputs) {
                                             jobs = inputs.jobs;
                                             return true;
                                         }}});
    EXPECT_TRUE(run(bodies).succeeded);
    EXPECT_EQ(jobs, std::to_string(std::numeric_limits<std::int32_t>::max()));
}

// Relative paths would mean something else in the folders the tools run in.
TEST_F(ProductRun, TheBodiesSeeAbsolutePaths) {
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    options.repo = "repo";
    options.workspace = "games/./ws";
    options.disc = "disc.iso";
    PipelineOptions seen;
    const BuildBodies bodies =
        test::allSucceedBut<BuildBody>({{Stage::CheckDisc, [&](StageContext& c, const BuildInputs&) {
                                             seen = c.options;
                                             return true;
                                         }}});
    const bool succeeded = run(bodies).succeeded;
    fs::current_path(here);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(seen.repo, dir / "repo");
    EXPECT_EQ(seen.workspace, dir / "games" / "ws");
    EXPECT_EQ(seen.disc, dir / "disc.iso");
}

TEST_F(ProductRun, RefusesFoldersThatTheBuildToolsCannotTake) {
    const struct {
        const char* name;
        const char* shown;
#ifdef _WIN32
        // Windows itself refuses quotes and line breaks in names, before anything of ours looks.
    } cases[] = {{"a#b", "\"#\""}, {"a;b", "\";\""}};
#else
    } cases[] = {{"a#b", "\"#\""}, {"a\"b", "\"\\\"\""}, {"a;b", "\";\""}, {"a\nb", "a line break"}};
#endif
    for (const auto& [name, shown] : cases) {
        options.workspace = dir / name;
        const test::RunOutcome outcome = run(test::allSucceedBut<BuildBody>());
        EXPECT_EQ(outcome.error, "The workspace " + shownPath(options.workspace) + " holds " + shown +
                                     ", which the build tools cannot take in a path. Choose another folder.");
        EXPECT_EQ(outcome.stages[Stage::CheckDisc].status, Status::Waiting);
    }
    options.workspace = dir / "games";
    options.repo = dir / "tree#1";
    test::writeSourceTree(options.repo);
    EXPECT_EQ(run(test::allSucceedBut<BuildBody>()).error,
              "The source tree " + options.repo.string() +
                  " holds \"#\", which the build tools cannot take in a path. Choose another folder.");
}

} // namespace
} // namespace vlm::launcher
