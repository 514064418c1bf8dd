#include "launcher/disc/disc_info.h"
#include "launcher/disc/iso_image.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/foundation/text_format.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/stages/product_stages.h"
#include "support/disc_damage.h"
#include "support/fixtures.h"
#include "support/pipeline_run.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <iterator>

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
        if (!useDisc("stages", "stages.iso", reason)) {
            GTEST_SKIP() << reason;
        }
        ASSERT_GT(files.at("DATA/MOVIE.PSS").size(), 8u << 20);
    }

    // Makes the image a copy of the fixture disc IMAGE of TREE, and the known-good dump.
    bool useDisc(const std::string& tree, const std::string& imageName, std::string& reason) {
        std::optional<test::DiscFixture> made = test::discFixture(tree, imageName, reason);
        if (!made) {
            return false;
        }
        files = std::move(made->files);
        fs::copy_file(made->image, image, fs::copy_options::overwrite_existing);
        imageSize = fs::file_size(image);
        describeImage();
        return true;
    }

    // Makes the image as it is now the known-good dump.
    void describeImage() {
        for (auto& [path, bytes] : files) {
            const IsoEntry entry = test::entryOf(image, path);
            bytes = test::readFile(image).substr(entry.sector * test::kSector, entry.size);
        }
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

// A copy changed since (by hand, by a mod) is copied again from the image,
// which the check has just found whole.
TEST_F(DiscStagesTest, ChangedCopiesAreCopiedAgain) {
    ASSERT_TRUE(run().succeeded);
    changeByte(copied("SYSTEM.CNF"), 3);
    changeByte(copied("DATA/B.BIN"), 0);

    const Outcome outcome = run();
    ASSERT_TRUE(outcome.succeeded) << outcome.error;
    EXPECT_EQ(outcome.copy().status, Status::Done);
    EXPECT_EQ(outcome.copy().detail, gigabytes(fileBytes()) + " copied");
    for (const auto& [path, bytes] : files) {
        EXPECT_EQ(test::readFile(copied(path)), bytes) << path;
    }
}

// A known-good dump whose files the image does not hold, although its digest
// matches: the fresh copies differ, and the first in key order is named.
TEST_F(DiscStagesTest, NamesTheFirstCopyThatDiffersFromTheKnownGoodDump) {
    test::DiscFiles described = files;
    described.at("SYSTEM.CNF")[3] ^= 1;
    described.at("DATA/B.BIN")[0] ^= 1;
    test::writeSourceTree(source,
                          test::hashesJson(imageSize, test::sha256Of(test::readFile(image)), described));

    const Outcome outcome = run();
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.error, "DATA/B.BIN differs from the known-good dump.");
    EXPECT_EQ(outcome.copy().status, Status::Failed);
    EXPECT_EQ(outcome.stages[Stage::Unpack].status, Status::Waiting);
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
// Copies up to the limit are hashed, bigger ones checked by size: a wrong digest
// for the bigger one goes unnoticed, one for the copy at the limit has it
// copied again (here from no image at all, which fails).
TEST(CopyDiscStage, HashesOnlyCopiesUpToTheLimit) {
    const std::string wrong(64, '0');
    const std::string right = test::sha256Of(std::string(64000000, '\0'));
    for (const bool edgeWrong : {false, true}) {
        SCOPED_TRACE(edgeWrong ? "the copy at the limit differs" : "the bigger copy differs");
        const test::TempDir dir;
        const fs::path target = extractedDisc(dir / "workspace");
        for (const auto& [name, size] : {std::pair{"BIG.BIN", 64000001}, std::pair{"EDGE.BIN", 64000000}}) {
            test::writeFile(target / name, "");
            fs::resize_file(target / name, size);
        }
        test::writeSourceTree(dir / "source",
                              "{\"iso\": {\"size\": 0, \"sha256\": \"" + wrong +
                                  "\"}, \"files\": {\"BIG.BIN\": {\"size\": 64000001, \"sha256\": \"" +
                                  wrong + "\"}, \"EDGE.BIN\": {\"size\": 64000000, \"sha256\": \"" +
                                  (edgeWrong ? wrong : right) + "\"}}}");
        PipelineOptions options;
        options.repo = dir / "source";
        options.workspace = dir / "workspace";
        const Outcome outcome =
            runPipeline(discBodies([](StageContext&, const BuildInputs&) { return true; }), options);
        if (edgeWrong) {
            EXPECT_FALSE(outcome.succeeded);
            EXPECT_TRUE(outcome.error.starts_with("Cannot use the disc image")) << outcome.error;
        } else {
            EXPECT_TRUE(outcome.succeeded) << outcome.error;
            EXPECT_EQ(outcome.copy().detail, "Copied before");
        }
    }
}

// What the drive or the dumping tool left of a disc, each told for what it is.
TEST_F(DiscStagesTest, NamesTheCauseInTheHardCases) {
    const std::string good = test::readFile(image);
    const std::uint64_t cutTo = imageSize - imageSize / 10;
    std::size_t pastTheEnd = 0;
    for (const auto& [path, bytes] : files) {
        const IsoEntry entry = test::entryOf(image, path);
        pastTheEnd += entry.size > 0 && entry.sector * test::kSector + entry.size > cutTo;
    }
    ASSERT_GT(pastTheEnd, 0u);
    const std::string folderUnread =
        " cannot be read: a sector of its list of files reads as zeros or lacks its first records. The drive "
        "likely could not read it: clean the disc and dump it again, slowly if your tool allows.";
    const std::string startDamaged =
        "The image has the known-good dump's size, but its first sectors, where a "
        "disc describes its files, are damaged or missing: dump the disc again.";
    const std::uint64_t descriptor = 16 * test::kSector;
    std::uint64_t rootSector = 0; // the root record's extent, little-endian in the descriptor
    for (int i = 3; i >= 0; --i) {
        rootSector = rootSector << 8 | static_cast<unsigned char>(good[descriptor + 158 + i]);
    }
    const struct {
        const char* what;
        std::function<void()> damage;
        std::string error;
        std::string cause;
    } cases[] = {
        {"the last tenth missing", [&] { fs::resize_file(image, cutTo); }, kWrongSize,
         "The dump is incomplete: the image ends " + thousands(imageSize - cutTo) + " bytes early, and " +
             std::to_string(pastTheEnd) + " of 6 files " + (pastTheEnd == 1 ? "reaches" : "reach") +
             " past its end. Dump the disc again."},
        {"a folder's sector read as zeros",
         [&] {
             test::overwrite(image, test::entryOf(image, "DATA").sector * test::kSector,
                             std::string(test::kSector, '\0'));
         },
         "The disc image's folder DATA" + folderUnread, ""},
        {"the root folder's sector read as zeros",
         [&] { test::overwrite(image, rootSector * test::kSector, std::string(test::kSector, '\0')); },
         "The disc image's root folder" + folderUnread, ""},
        {"the volume descriptor zeroed",
         [&] { test::overwrite(image, descriptor, std::string(test::kSector, '\0')); }, kNotAnIsoImage,
         startDamaged},
        {"the standard identifier overwritten", [&] { test::overwrite(image, descriptor + 1, "XXXXX"); },
         kNotAnIsoImage, startDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(image, good);
        c.damage();
        const Outcome outcome = run();
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.errorCause, c.cause);
        EXPECT_EQ(outcome.check().status, Status::Failed);
        if (!c.cause.empty()) {
            EXPECT_EQ(outcome.log.back(), c.cause);
        }
    }
}

// A scratch over many small files is one run of sectors, read errors however
// many files it crosses.
TEST_F(DiscStagesTest, OneRunOfZerosAcrossManySmallFilesIsAReadError) {
    std::string reason;
    if (!useDisc("many", "many.xorriso.iso", reason)) {
        GTEST_SKIP() << reason;
    }
    IsoImage iso;
    ASSERT_TRUE(iso.open(pathUtf8(image), reason)) << reason;
    std::vector<IsoEntry> small;
    std::copy_if(iso.entries.begin(), iso.entries.end(), std::back_inserter(small),
                 [](const IsoEntry& e) { return !e.directory && e.size > 0 && e.size <= test::kSector; });
    std::sort(small.begin(), small.end(),
              [](const IsoEntry& a, const IsoEntry& b) { return a.sector < b.sector; });
    ASSERT_GE(small.size(), 200u);
    const std::size_t from = 100; // 60 files of one sector each, side by side
    ASSERT_EQ(small[from + 59].sector, small[from].sector + 59);
    test::overwrite(image, small[from].sector * test::kSector, std::string(60 * test::kSector, '\0'));

    const Outcome outcome = run();
    EXPECT_EQ(outcome.error, kMismatch);
    const std::string count = "60 of " + thousands(files.size()) + " files differ (";
    EXPECT_TRUE(outcome.errorCause.starts_with(count)) << outcome.errorCause;
    EXPECT_TRUE(outcome.errorCause.ends_with("; 60 of their sectors read as zeros: the drive likely could "
                                             "not read them. Clean the disc and dump it "
                                             "again, slowly if your tool allows."))
        << outcome.errorCause;
}

// Whole-file digests cannot tell a file's own zero sectors from sectors the
// drive could not read, so a change elsewhere in such a file is only perhaps a read error.
TEST_F(DiscStagesTest, ZerosAKnownGoodFileHoldsAreNotCalledReadErrors) {
    const std::uint64_t movie = test::entryOf(image, "DATA/MOVIE.PSS").sector;
    test::overwrite(image, (movie + 100) * test::kSector, std::string(8 * test::kSector, '\0'));
    describeImage();
    changeByte(image, (movie + 2000) * test::kSector + 5);

    const Outcome outcome = run();
    EXPECT_EQ(outcome.error, kMismatch);
    EXPECT_EQ(
        outcome.errorCause,
        "1 of 6 files differs (DATA/MOVIE.PSS); 8 of its sectors read as zeros. The drive may not have "
        "read them, or the file holds zeros there and was changed elsewhere: its digest cannot tell. Clean "
        "the disc and dump it again, slowly if your tool allows; if the same file differs again, this is "
        "likely a modified release.");
}

// The hash file's digests in upper case describe the same dump.
TEST_F(DiscStagesTest, DigestsInUpperCaseMatch) {
    std::string hashes = test::readFile(hashesPath(source));
    for (std::size_t quote = hashes.find("\"sha256\": \""); quote != std::string::npos;
         quote = hashes.find("\"sha256\": \"", quote + 1)) {
        const std::size_t digest = quote + 11;
        std::transform(hashes.begin() + digest, hashes.begin() + digest + 64, hashes.begin() + digest,
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    }
    test::writeFile(hashesPath(source), hashes);

    const Outcome good = run();
    EXPECT_TRUE(good.succeeded) << good.error;
    EXPECT_EQ(good.copy().status, Status::Done);

    changeByte(image, test::entryOf(image, "DATA/A.BIN").sector * test::kSector);
    const Outcome changed = run();
    EXPECT_EQ(changed.error, kMismatch);
    EXPECT_EQ(changed.errorCause,
              "1 file differs: this looks like a modified or different release of the game.");
}

} // namespace
} // namespace vlm::launcher
