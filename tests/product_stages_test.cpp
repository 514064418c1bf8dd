// What the launcher's run prepares before its first stage, and shares with the bodies.

#include "base/text.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/stages/build_stages.h"
#include "launcher/stages/product_stages.h"
#include "support/pipeline_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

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
              EXPECT_EQ(inputs.jobs, 1);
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
    int jobs = 0;
    const BuildBodies bodies =
        test::allSucceedBut<BuildBody>({{Stage::CheckDisc, [&](StageContext&, const BuildInputs& inputs) {
                                             jobs = inputs.jobs;
                                             return true;
                                         }}});
    EXPECT_TRUE(run(bodies).succeeded);
    EXPECT_EQ(jobs, std::numeric_limits<std::int32_t>::max());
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
        EXPECT_EQ(outcome.error, "The workspace " + base::shownPath(options.workspace) + " holds " + shown +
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

// The console and the window start their runs from the same choices the same way.
TEST(RunOptions, DefaultsTheWorkspaceAndSettlesTheSourceTreeAndJobs) {
    const fs::path checkout = "/src/velmora";
    const Payload release{};
    struct Case {
        const char* what;
        LauncherConfig choices;
        bool releaseMode;
        fs::path workspace;
        fs::path repo;
        int jobs;
    };
    const Case cases[] = {
        {"a checkout's own workspace",
         {.disc = "d.iso", .workspace = "", .jobs = 0},
         false,
         checkoutWorkspace(checkout),
         checkout,
         defaultJobs()},
        {"a release's games folder",
         {.disc = "d.iso", .workspace = "", .jobs = 3},
         true,
         utf8Path(defaultGamesFolder()),
         unpackedSource(utf8Path(defaultGamesFolder())),
         3},
        {"a chosen workspace",
         {.disc = "d.iso", .workspace = "/games", .jobs = 1 << 30},
         true,
         "/games",
         unpackedSource("/games"),
         maxJobs()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Payload> payload = c.releaseMode ? std::optional<Payload>(release) : std::nullopt;
        const PipelineOptions options = runOptions(c.choices, payload, checkout);
        EXPECT_EQ(options.workspace, c.workspace);
        EXPECT_EQ(options.repo, c.repo);
        EXPECT_EQ(options.disc, fs::path("d.iso"));
        EXPECT_EQ(options.jobs, c.jobs);
        EXPECT_EQ(options.payload.has_value(), c.releaseMode);
    }
}

} // namespace
} // namespace vlm::launcher
