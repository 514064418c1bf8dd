// What the launcher's run prepares before its first stage, and shares with the bodies.

#include "launcher/build_stages.h"
#include "launcher/product_stages.h"
#include "launcher/source_tree.h"
#include "support/pipeline_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vlm::launcher
