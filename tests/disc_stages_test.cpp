#include "launcher/disc/disc_info.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/stages/product_stages.h"
#include "support/disc_damage.h"
#include "support/fixtures.h"
#include "support/pipeline_run.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using Status = StageState::Status;

// The outcome of one pipeline run.
struct Outcome {
    StageStates stages;
    std::string error;
    std::string errorCause;
    bool succeeded = false;
    std::vector<std::string> log;

    const StageState& check() const { return stages[Stage::CheckDisc]; }
    const StageState& copy() const { return stages[Stage::CopyDisc]; }
};

Outcome runPipeline(const BuildBodies& bodies, const PipelineOptions& options) {
    Pipeline pipeline(buildSteps(bodies));
    const test::RunOutcome run = test::runToEnd(pipeline, options);
    return {run.stages, run.error, run.errorCause, run.succeeded, run.log};
}

BuildBodies discBodies(BuildBody check = checkDiscStage) {
    return test::allSucceedBut<BuildBody>(
        {{Stage::CheckDisc, std::move(check)}, {Stage::CopyDisc, copyDiscStage}});
}

// A copy of the fixture disc "stages", which holds a file over 8 MiB (two hash
// chunks, three extract chunks), and a source root whose hashes.json describes
// exactly that image.
class DiscStagesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        std::optional<test::DiscFixture> made = test::discFixture("stages", "stages.iso", reason);
        if (!made) {
            GTEST_SKIP() << reason;
        }
        files = std::move(made->files);
        ASSERT_GT(files.at("DATA/MOVIE.PSS").size(), 8u << 20);
        fs::copy_file(made->image, image);
        imageSize = fs::file_size(image);
        test::writeSourceTree(source,
                              test::hashesJson(imageSize, test::sha256Of(test::readFile(image)), files));
    }

    Outcome run(const BuildBodies& bodies = discBodies()) {
        PipelineOptions options;
        options.repo = source;
        options.disc = image;
        options.workspace = workspace;
        return runPipeline(bodies, options);
    }

    fs::path copied(const std::string& path) const { return extractedDisc(workspace) / path; }

    std::uint64_t fileBytes() const {
        std::uint64_t total = 0;
        for (const auto& [path, bytes] : files) {
            total += bytes.size();
        }
        return total;
    }

    test::TempDir dir;
    const fs::path image = dir / "disc.iso";
    const fs::path source = dir / "source";
    const fs::path workspace = dir / "workspace";
    test::DiscFiles files;
    std::uint64_t imageSize = 0;
};

using test::changeByte;
using test::kMismatch;

TEST_F(DiscStagesTest, CopiesOnceAndFindsTheCopiesLater) {
    const Outcome first = run();
    ASSERT_TRUE(first.succeeded) << first.error;
    EXPECT_EQ(first.check().status, Status::Done);
    EXPECT_EQ(first.check().detail, gigabytes(imageSize) + " checked");
    EXPECT_EQ(first.copy().status, Status::Done);
    EXPECT_EQ(first.copy().detail, gigabytes(fileBytes()) + " copied");
    for (const auto& [path, bytes] : files) {
        EXPECT_EQ(test::readFile(copied(path)), bytes) << path;
    }

    const Outcome second = run();
    ASSERT_TRUE(second.succeeded) << second.error;
    EXPECT_EQ(second.check().status, Status::Done);
    EXPECT_EQ(second.copy().status, Status::AlreadyDone);
    EXPECT_EQ(second.copy().detail, "Copied before");

    // A missing copy brings the whole extraction back.
    fs::remove(copied("DATA/B.BIN"));
    const Outcome third = run();
    ASSERT_TRUE(third.succeeded) << third.error;
    EXPECT_EQ(third.copy().status, Status::Done);
    EXPECT_EQ(third.copy().detail, gigabytes(fileBytes()) + " copied");
    EXPECT_EQ(test::readFile(copied("DATA/B.BIN")), "second");
}

TEST_F(DiscStagesTest, NamesTheFirstChangedCopyInKeyOrder) {
    ASSERT_TRUE(run().succeeded);
    changeByte(copied("SYSTEM.CNF"), 3);
    changeByte(copied("DATA/B.BIN"), 0);

    const Outcome outcome = run();
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.error, "DATA/B.BIN differs from the known-good dump.");
    EXPECT_EQ(outcome.copy().status, Status::Failed);
    EXPECT_EQ(outcome.stages[Stage::Unpack].status, Status::Waiting);
    EXPECT_EQ(test::readFile(copied("DATA/B.BIN")), "Second")
        << "the sizes matched, so nothing was extracted";
}

// The check fails either way and never reaches the copy; what it says next
// depends on what is wrong with the image.
TEST_F(DiscStagesTest, AChangedImageNeverReachesTheCopy) {
    const std::string good = test::readFile(image);
    for (const test::DiscDamage& c : test::stagesDamages()) {
        SCOPED_TRACE(c.what);
        test::writeFile(image, good);
        c.apply(image);
        ASSERT_EQ(fs::file_size(image), imageSize);
        const Outcome outcome = run();
        EXPECT_EQ(outcome.error, kMismatch);
        EXPECT_EQ(outcome.errorCause, c.cause);
        EXPECT_EQ(outcome.check().status, Status::Failed);
        EXPECT_EQ(outcome.copy().status, Status::Waiting);
        EXPECT_FALSE(fs::exists(extractedDisc(workspace)));
        std::vector<std::string> expected = {"Comparing the disc's files with the known-good dump"};
        expected.insert(expected.end(), c.logged.begin(), c.logged.end());
        expected.push_back(c.cause);
        const auto compared = std::find(outcome.log.begin(), outcome.log.end(), expected.front());
        EXPECT_EQ(std::vector<std::string>(compared, outcome.log.end()), expected);
    }
}

// Where the drive could not read, some dumping tools write a marker of their
// own over and over instead of zeros: that reads as a read error too.
TEST_F(DiscStagesTest, SectorsOfARepeatedMarkerReadAsUnreadable) {
    std::string marker;
    while (marker.size() < 2 * test::kSector) {
        marker += "-- UNREADABLE SECTOR --";
    }
    marker.resize(2 * test::kSector);
    test::overwrite(image, (test::entryOf(image, "DATA/MOVIE.PSS").sector + 1) * test::kSector, marker);
    const Outcome outcome = run();
    EXPECT_EQ(outcome.error, kMismatch);
    EXPECT_EQ(
        outcome.errorCause,
        "1 of 6 files differs (DATA/MOVIE.PSS); 2 of its sectors read as one repeated pattern: the drive "
        "likely could not read them. Clean the disc and dump it again, slowly if your tool allows.");
}

// An image of the wrong size is compared too; a stop ends the comparison and
// leaves the first line alone.
TEST_F(DiscStagesTest, TheComparisonFollowsAWrongSizeAndHonoursAStop) {
    fs::resize_file(image, imageSize + 2048);
    const Outcome compared = run();
    EXPECT_EQ(compared.error, kWrongSize);
    EXPECT_EQ(compared.errorCause,
              "All 6 files are intact; only the image around them differs from the known-good dump.");

    const Outcome stopped = run(discBodies([](StageContext& context, BuildInputs& inputs) {
        context.pipeline.cancel();
        return checkDiscStage(context, inputs);
    }));
    EXPECT_EQ(stopped.error, kWrongSize);
    EXPECT_EQ(stopped.check().status, Status::Failed);
    EXPECT_EQ(stopped.check().detail, "Comparing the disc's files, " + gigabytesOf(8u << 20, fileBytes()));
}

TEST_F(DiscStagesTest, CancelStopsTheCheckAfterOneChunk) {
    const Outcome outcome = run(discBodies([](StageContext& context, BuildInputs& inputs) {
        context.pipeline.cancel();
        return checkDiscStage(context, inputs);
    }));
    EXPECT_EQ(outcome.error, kCancelled);
    EXPECT_EQ(outcome.check().status, Status::Failed);
    EXPECT_EQ(outcome.check().detail, gigabytesOf(8u << 20, imageSize));
    EXPECT_EQ(outcome.copy().status, Status::Waiting);
}

// The copy extracts only the very file that the check found good.
TEST_F(DiscStagesTest, AnImageSwappedAfterTheCheckIsNotCopied) {
    const fs::path other = dir / "other.iso";
    const Outcome outcome = run(discBodies([&](StageContext& context, BuildInputs& inputs) {
        const bool checked = checkDiscStage(context, inputs);
        fs::copy_file(image, other);
        changeByte(other, imageSize - 1);
        fs::rename(other, image);
        return checked;
    }));
    EXPECT_EQ(outcome.error, "The disc image " + pathUtf8(image) +
                                 " changed after it was checked. Start the build again to check it anew.");
    EXPECT_EQ(outcome.check().status, Status::Done);
    EXPECT_EQ(outcome.copy().status, Status::Failed);
    EXPECT_FALSE(fs::exists(copied("SYSTEM.CNF")));
}

// A stop lands in the verification of the copies too, not only in the hash of the image.
TEST_F(DiscStagesTest, CancelStopsTheVerificationOfTheCopies) {
    ASSERT_TRUE(run().succeeded);
    const Outcome outcome =
        run(test::allSucceedBut<BuildBody>({{Stage::CopyDisc, [](StageContext& context, BuildInputs& inputs) {
                                                 context.pipeline.cancel();
                                                 return copyDiscStage(context, inputs);
                                             }}}));
    EXPECT_EQ(outcome.error, kCancelled);
    EXPECT_EQ(outcome.copy().status, Status::Failed);
}

TEST_F(DiscStagesTest, NoKnownFilesMeansNothingToCopy) {
    test::writeSourceTree(source, test::hashesJson(imageSize, test::sha256Of(test::readFile(image)), {}));
    const Outcome outcome = run();
    ASSERT_TRUE(outcome.succeeded) << outcome.error;
    EXPECT_EQ(outcome.copy().status, Status::AlreadyDone);
    EXPECT_EQ(outcome.copy().detail, "Copied before");
    EXPECT_FALSE(fs::exists(extractedDisc(workspace)));
}

TEST_F(DiscStagesTest, PassesOnTheReadersWriteError) {
    // A folder with contents where a file belongs is not ours to remove.
    test::writeFile(copied("SYSTEM.CNF") / "KEPT", "in the way");
    const Outcome outcome = run();
    EXPECT_EQ(outcome.copy().status, Status::Failed);
    EXPECT_EQ(outcome.error, "Cannot write " + pathUtf8(copied("SYSTEM.CNF")));
}

// Copies above 64,000,000 bytes are left to the size test and the image digest.
TEST(CopyDiscStage, HashesOnlyCopiesUpToTheLimit) {
    const test::TempDir dir;
    const fs::path target = extractedDisc(dir / "workspace");
    for (const auto& [name, size] : {std::pair{"BIG.BIN", 64000001}, std::pair{"EDGE.BIN", 64000000}}) {
        test::writeFile(target / name, "");
        fs::resize_file(target / name, size);
    }
    const std::string wrong(64, '0');
    test::writeSourceTree(dir / "source",
                          "{\"iso\": {\"size\": 0, \"sha256\": "
                          "\"0000000000000000000000000000000000000000000000000000000000000000\"}, \"files\": "
                          "{\"BIG.BIN\": {\"size\": 64000001, \"sha256\": \"" +
                              wrong + "\"}, \"EDGE.BIN\": {\"size\": 64000000, \"sha256\": \"" + wrong +
                              "\"}}}");
    PipelineOptions options;
    options.repo = dir / "source";
    options.workspace = dir / "workspace";
    const Outcome outcome =
        runPipeline(discBodies([](StageContext&, const BuildInputs&) { return true; }), options);
    EXPECT_EQ(outcome.error, "EDGE.BIN differs from the known-good dump.");
}

} // namespace
} // namespace vlm::launcher
