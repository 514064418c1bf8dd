#include "launcher/payload/payload_unpack.h"
#include "launcher/stages/product_stages.h"
#include "launcher/stages/unpack_stage.h"
#include "support/pipeline_run.h"
#include "support/planted_link.h"
#include "support/test_support.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <thread>

#ifndef _WIN32
#include "support/special_file.h"
#endif

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using vlm::test::HostLinkRemover;
using vlm::test::isLink;
using vlm::test::plantFolderLink;
using vlm::test::readFile;
using vlm::test::TempDir;
using vlm::test::underWine;
using vlm::test::writeFile;

const std::string kMarker =
    "Made by the Velmora launcher, which replaces this folder's contents when it updates.\n";

// GCC 12's Windows runtime makes and sees no symbolic links: links there are
// planted and looked at with the system's calls.
#ifdef _WIN32
constexpr bool kLinks = false;
#else
constexpr bool kLinks = true;
#endif

// A payload with a source tree (a folder link and a file link included),
// one prefetched library and one prebuilt dependency.
class UnpackTest : public ::testing::Test {
protected:
    UnpackTest() {
        const fs::path root = dir / "payload";
        writeFile(root / "source" / "setup.py", "print('hi')\n");
        writeFile(root / "source" / "config" / "SLUS_990.17" / "hashes.json", vlm::test::kEmptyDiscHashes);
        writeFile(root / "source" / "src" / "main.cpp", "int main() {}\n");
        if (kLinks) {
            fs::create_symlink("src/main.cpp", root / "source" / "main-link.cpp");
            fs::create_directory_symlink("src", root / "source" / "src-link");
        }
        writeFile(root / "fetch" / "lib-src" / "CMakeLists.txt", "project(lib)\n");
        writeFile(root / "deps" / "lib" / "pkgconfig" / "lib.pc", "Name: lib\n");
        payload.root = root;
        payload.version = "1.0";
        payload.source = root / "source";
        payload.fetch = root / "fetch";
        payload.deps = root / "deps";
    }

    UnpackResult unpack(const ProgressCallback& progress = {}) {
        error.clear();
        return unpackPayload(payload, target, progress, error);
    }

    TempDir dir;
    Payload payload;
    fs::path target = dir / "games" / "Velmora-source";
    std::string error;
};

TEST_F(UnpackTest, FirstUnpackCopiesEverythingWithOneTime) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    ASSERT_EQ(unpack([&](std::uint64_t done, std::uint64_t total) {
                  calls.emplace_back(done, total);
                  return true;
              }),
              UnpackResult::UnpackedNow)
        << error;

    EXPECT_EQ(readFile(target / ".velmora-unpacked"), kMarker);
    EXPECT_EQ(readFile(target / "build" / "payload-unpacked.txt"), "1.0\n");
    EXPECT_EQ(readFile(target / "src" / "main.cpp"), "int main() {}\n");
    EXPECT_EQ(readFile(target / "build" / "fetch" / "lib-src" / "CMakeLists.txt"), "project(lib)\n");
    EXPECT_EQ(readFile(target / "build" / "deps" / "lib" / "pkgconfig" / "lib.pc"), "Name: lib\n");
    if (kLinks) {
        ASSERT_TRUE(fs::is_symlink(target / "main-link.cpp"));
        EXPECT_EQ(fs::read_symlink(target / "main-link.cpp"), "src/main.cpp");
        ASSERT_TRUE(fs::is_symlink(target / "src-link"));
        EXPECT_EQ(fs::read_symlink(target / "src-link"), "src");
    }
    EXPECT_EQ(fs::last_write_time(target / "setup.py"),
              fs::last_write_time(target / "build/deps/lib/pkgconfig/lib.pc"));

    ASSERT_FALSE(calls.empty());
    // The five regular files are counted as copied; the total also counts the
    // file link with its target's size, though the link is copied as a link.
    const std::uint64_t files =
        12 + std::char_traits<char>::length(vlm::test::kEmptyDiscHashes) + 14 + 13 + 10;
    EXPECT_EQ(calls.back(), std::make_pair(files, files + (kLinks ? 14 : 0)));
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_LE(calls[i - 1].first, calls[i].first);
    }
}

TEST_F(UnpackTest, TheSameVersionIsNotCopiedAgain) {
    ASSERT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
    writeFile(target / "src" / "main.cpp", "edited");
    EXPECT_EQ(unpack(), UnpackResult::AlreadyUnpacked);
    EXPECT_EQ(readFile(target / "src" / "main.cpp"), "edited");
}

TEST_F(UnpackTest, ANewVersionReplacesAllButTheBuildOutputs) {
    ASSERT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
    writeFile(target / "stray.txt", "x");
    writeFile(target / "build" / "game" / "kept.o", "obj");
    writeFile(target / "build" / "fetch" / "old-src" / "a", "old");
    writeFile(target / "build" / "deps" / "old.a", "old");
    payload.version = "2.0";

    EXPECT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
    EXPECT_FALSE(fs::exists(target / "stray.txt"));
    EXPECT_FALSE(fs::exists(target / "build" / "fetch" / "old-src"));
    EXPECT_FALSE(fs::exists(target / "build" / "deps" / "old.a"));
    EXPECT_EQ(readFile(target / "build" / "game" / "kept.o"), "obj");
    EXPECT_EQ(readFile(target / "build" / "payload-unpacked.txt"), "2.0\n");
}

TEST_F(UnpackTest, AMissingSetupPyForcesARefresh) {
    ASSERT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
    fs::remove(target / "setup.py");
    EXPECT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
    EXPECT_TRUE(fs::is_regular_file(target / "setup.py"));
}

TEST_F(UnpackTest, AForeignFolderIsRefusedAndLeftAlone) {
    writeFile(target / "mine.txt", "user data");
    EXPECT_EQ(unpack(), UnpackResult::Failed);
    EXPECT_EQ(error,
              target.string() +
                  " already exists and was not made by the launcher. Choose another folder for the game "
                  "files in Options.");
    EXPECT_EQ(readFile(target / "mine.txt"), "user data");
    EXPECT_FALSE(fs::exists(target / ".velmora-unpacked"));

    // An empty folder is fine.
    fs::remove(target / "mine.txt");
    EXPECT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
}

TEST_F(UnpackTest, ACancelLeavesNoStampAndTheNextRunCopiesAgain) {
    EXPECT_EQ(unpack([](std::uint64_t, std::uint64_t) { return false; }), UnpackResult::Failed);
    EXPECT_EQ(error, "Cancelled.");
    EXPECT_TRUE(fs::exists(target / ".velmora-unpacked"));
    EXPECT_FALSE(fs::exists(target / "build" / "payload-unpacked.txt"));
    EXPECT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
}

TEST_F(UnpackTest, AnUnreadablePayloadFolderIsNamed) {
    payload.deps = dir / "payload" / "missing";
    EXPECT_EQ(unpack(), UnpackResult::Failed);
    EXPECT_TRUE(error.starts_with("Cannot read " + payload.deps.string() + ": ")) << error;
    EXPECT_FALSE(fs::exists(target / "build" / "payload-unpacked.txt"));
}

TEST_F(UnpackTest, AFullDiskIsReportedAsSuch) {
    const vlm::test::SmallDisk small(256 << 10);
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    writeFile(payload.source / "src" / "big.bin", std::string(1 << 20, 'b'));
    target = small.path() / "Velmora-source";
    EXPECT_EQ(unpack(), UnpackResult::Failed);
    EXPECT_EQ(error, "Cannot write " + (target / "src" / "big.bin").string() + ". Is the disk full?");
}

// A link planted in the source folder (a shared workspace) in the place of the
// kept build folder is replaced, not written through, and what it leads to is
// not cleared. Wine can only remove what such a link leads to: there the unpack
// stops instead.
TEST_F(UnpackTest, ReplacesALinkInsteadOfWritingThroughIt) {
    ASSERT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
    const fs::path outside = dir / "outside";
    writeFile(outside / "victim", "keep me");
    writeFile(outside / "fetch" / "kept", "keep me too");
    fs::remove_all(target / "build");
    const HostLinkRemover remover{target / "build"};
    if (!plantFolderLink("../../outside", target / "build")) {
        GTEST_SKIP() << "Windows lets only Developer Mode or an administrator make symbolic links";
    }
    payload.version = "2.0";

    const UnpackResult result = unpack();
    EXPECT_EQ(readFile(outside / "victim"), "keep me");
    EXPECT_EQ(readFile(outside / "fetch" / "kept"), "keep me too");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2);
    if (underWine()) {
        EXPECT_EQ(result, UnpackResult::Failed);
        EXPECT_EQ(error,
                  "Cannot create " + (target / "build").string() +
                      ": it is a link, which this system cannot remove without removing what it leads to");
        return;
    }
    ASSERT_EQ(result, UnpackResult::UnpackedNow) << error;
    EXPECT_FALSE(isLink(target / "build"));
    EXPECT_EQ(readFile(target / "build" / "fetch" / "lib-src" / "CMakeLists.txt"), "project(lib)\n");
}

#ifdef _WIN32
// A folder link is copied as a link, never walked into; where the system cannot
// make one (Wine), the unpack fails naming it rather than copying through it.
TEST_F(UnpackTest, AFolderLinkIsCopiedAsALinkOrNamed) {
    const HostLinkRemover remover{payload.source / "src-link"};
    if (!plantFolderLink("src", payload.source / "src-link")) {
        GTEST_SKIP() << "Windows lets only Developer Mode or an administrator make symbolic links";
    }
    const UnpackResult result = unpack();
    if (underWine()) {
        EXPECT_EQ(result, UnpackResult::Failed);
        EXPECT_EQ(error, "Cannot copy " + (target / "src-link").string() +
                             ": the system shows a link here but cannot say where it leads");
        EXPECT_FALSE(fs::exists(target / "src-link" / "main.cpp"));
        return;
    }
    ASSERT_EQ(result, UnpackResult::UnpackedNow) << error;
    EXPECT_TRUE(isLink(target / "src-link"));
    EXPECT_EQ(readFile(target / "src-link" / "main.cpp"), "int main() {}\n");
}
#endif

#ifndef _WIN32
// Entries of the payload's source in the places the unpack writes itself: each
// is refused by name before anything is written through it.
TEST_F(UnpackTest, ThePayloadCannotTakeTheUnpacksOwnPlaces) {
    const fs::path outside = dir / "outside";
    const struct {
        const char* entry;
        bool link;
    } cases[] = {
        {"build", true},
        {"build", false},
        {"build/fetch", true},
        {"build/deps", false},
        {"build/payload-unpacked.txt", true},
        {".velmora-unpacked", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.link ? " as a link" : " as a file"));
        fs::remove_all(dir / "games");
        fs::remove_all(outside);
        fs::create_directories(outside);
        const fs::path planted = payload.source / c.entry;
        fs::create_directories(planted.parent_path());
        if (c.link) {
            fs::create_directory_symlink(outside, planted);
        } else {
            writeFile(planted, "not a folder\n");
        }

        EXPECT_EQ(unpack(), UnpackResult::Failed);
        EXPECT_EQ(error, "Cannot copy " + planted.string() + ": it would take the place of " +
                             (target / c.entry).string() + ", which the launcher writes itself");
        EXPECT_TRUE(fs::is_empty(outside));
        fs::remove_all(payload.source / "build");
        fs::remove(planted);
    }
}

// Links planted at each level of an unpacked folder (a shared workspace): the
// update removes them, writes nothing through them and clears nothing they lead to.
TEST_F(UnpackTest, AnUpdateRemovesPlantedLinksAndKeepsWhatTheyLeadTo) {
    const fs::path outside = dir / "outside";
    const char* places[] = {
        "build/fetch",       "build/deps", "build/fetch/lib-src", "build/payload-unpacked.txt",
        ".velmora-unpacked", "src",
    };
    for (const char* place : places) {
        SCOPED_TRACE(place);
        fs::remove_all(dir / "games");
        fs::remove_all(outside);
        writeFile(outside / "victim", "keep me");
        payload.version = "1.0";
        ASSERT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
        fs::remove_all(target / place);
        fs::create_directory_symlink(outside, target / place);
        payload.version = "2.0";

        ASSERT_EQ(unpack(), UnpackResult::UnpackedNow) << error;
        EXPECT_EQ(readFile(outside / "victim"), "keep me");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::is_symlink(target / place));
        EXPECT_EQ(readFile(target / "build" / "payload-unpacked.txt"), "2.0\n");
        EXPECT_EQ(readFile(target / ".velmora-unpacked"), kMarker);
        EXPECT_EQ(readFile(target / "build" / "fetch" / "lib-src" / "CMakeLists.txt"), "project(lib)\n");
    }
}

// The build folder swapped for a link while the unpack writes into it: the
// rest goes into the folder it opened, never through the link.
TEST_F(UnpackTest, AFolderSwappedForALinkMidwayLeadsNothingOut) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside / "fetch" / "lib-src");
    fs::create_directories(outside / "deps");
    bool swapped = false;
    const UnpackResult result = unpack([&](std::uint64_t, std::uint64_t) {
        if (!swapped && fs::is_directory(target / "build" / "fetch" / "lib-src")) {
            fs::rename(target / "build", target / "build-moved");
            fs::create_directory_symlink(outside, target / "build");
            swapped = true;
        }
        return true;
    });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result, UnpackResult::UnpackedNow) << error;
    EXPECT_TRUE(fs::is_empty(outside / "fetch" / "lib-src"));
    EXPECT_TRUE(fs::is_empty(outside / "deps"));
    EXPECT_FALSE(fs::exists(outside / "payload-unpacked.txt"));
    EXPECT_EQ(readFile(target / "build-moved" / "fetch" / "lib-src" / "CMakeLists.txt"), "project(lib)\n");
    EXPECT_EQ(readFile(target / "build-moved" / "payload-unpacked.txt"), "1.0\n");
}

// A link in the source folder's place is not ours, even to a folder that
// looks ours: clearing it would clear what it leads to.
TEST_F(UnpackTest, ALinkInTheSourceFoldersPlaceIsNotOurs) {
    const fs::path elsewhere = dir / "elsewhere";
    writeFile(elsewhere / ".velmora-unpacked", kMarker);
    writeFile(elsewhere / "notes.txt", "keep me");
    fs::create_directories(target.parent_path());
    fs::create_directory_symlink(elsewhere, target);

    EXPECT_EQ(unpack(), UnpackResult::Failed);
    EXPECT_TRUE(error.starts_with(target.string() + " already exists and was not made by the launcher."))
        << error;
    EXPECT_EQ(readFile(elsewhere / "notes.txt"), "keep me");
    EXPECT_FALSE(fs::exists(elsewhere / "build"));
}

// A pipe or a device in the payload is named, never opened: opening a pipe
// would wait for a writer for ever.
TEST_F(UnpackTest, OnlyFilesFoldersAndLinksAreCopied) {
    for (const test::SpecialFile& c : test::kSpecialFiles) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "games");
        const fs::path entry = payload.source / "src" / c.name;
        if (!test::makeSpecialFile(entry, c)) {
            continue;
        }
        EXPECT_EQ(unpack(), UnpackResult::Failed);
        EXPECT_EQ(error, "Cannot copy " + entry.string() + ": " + c.reason);
        EXPECT_FALSE(fs::exists(target / "src" / c.name));
        fs::remove(entry);
    }
}

// A stop asked for in the middle of a large file takes effect there, not only
// once the file is done.
TEST_F(UnpackTest, ACancelStopsALargeFileHalfWay) {
    constexpr std::uint64_t kLarge = std::uint64_t{40} << 20;
    writeFile(payload.source / "big.bin", std::string(kLarge, 'b'));
    std::uint64_t stoppedAt = 0;
    EXPECT_EQ(unpack([&](std::uint64_t done, std::uint64_t) {
                  stoppedAt = done;
                  return done < (std::uint64_t{4} << 20);
              }),
              UnpackResult::Failed);
    EXPECT_EQ(error, "Cancelled.");
    EXPECT_LT(stoppedAt, kLarge);
    EXPECT_FALSE(fs::exists(target / "build" / "payload-unpacked.txt"));
}

// Update after update killed at a random moment: whatever the kill left, the
// next run takes the folder for its own and finishes the update.
TEST_F(UnpackTest, AnUpdateKilledHalfWayIsFinishedNextTime) {
    for (int i = 0; i < 1500; ++i) {
        writeFile(payload.source / "many" / std::to_string(i % 30) / (std::to_string(i) + ".h"), "//\n");
    }
    const auto run = [&](const std::string& version) {
        return std::vector<std::string>{VLM_UNPACK_RUN_EXE, payload.root.string(), target.string(), version};
    };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(vlm::test::runProgram(run("0")).exitCode, 0);
    const auto update = std::chrono::steady_clock::now() - started;

    std::mt19937 random(20270103);
    int cutShort = 0;
    for (int round = 1; round <= 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string version = std::to_string(round);
        {
            vlm::test::RunningProgram killed(run(version));
            ASSERT_TRUE(killed.waitFor("unpacking", 10));
            std::this_thread::sleep_for(update * std::uniform_real_distribution<double>(0, 1)(random));
            killed.signal(SIGKILL);
            killed.wait();
        }
        cutShort += readFile(target / "build" / "payload-unpacked.txt") != version + "\n" ? 1 : 0;
        const vlm::test::ProgramResult next = vlm::test::runProgram(run(version));
        ASSERT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(readFile(target / "build" / "payload-unpacked.txt"), version + "\n");
        EXPECT_EQ(readFile(target / "many" / "29" / "1499.h"), "//\n");
    }
    std::cout << cutShort << " of 40 kills landed before the update was done\n";
}
#endif

TEST(PathOverflowTest, ReportsTheWorstPath) {
    TempDir dir;
    const fs::path destination = "/tmp/abcdefghijklmno"; // 20 characters
    EXPECT_EQ(pathOverflow(dir.path(), destination, 30).excess, 3u);
    EXPECT_EQ(pathOverflow(dir.path(), destination, 30).worst, destination);
    EXPECT_EQ(pathOverflow(dir.path(), destination, 33).excess, 0u);

    writeFile(dir / "abcdefghij.txt", ""); // 35 characters below the destination
    const PathOverflow overflow = pathOverflow(dir.path(), destination, 30);
    EXPECT_EQ(overflow.excess, 6u);
    EXPECT_EQ(overflow.worst, destination / "abcdefghij.txt");
}

TEST_F(UnpackTest, PayloadFitsNamesWhoseFilesAreTooLong) {
    const std::size_t own = payload.source.native().size() + std::string("/config/SLUS_990.17").size();
    EXPECT_TRUE(payloadFits(payload, target, 4096, error));
    EXPECT_FALSE(payloadFits(payload, target, own, error));
    EXPECT_TRUE(error.starts_with("Windows limits a path to " + std::to_string(own) +
                                  " characters, and this launcher's own files need "))
        << error;
    EXPECT_TRUE(
        error.ends_with(" more where it is, in " + dir.path().string() +
                        ". Move that folder somewhere shorter, such as C:\\Velmora, and open the launcher "
                        "from there."))
        << error;

    const fs::path longTarget = dir / std::string(200, 'x') / "Velmora-source";
    EXPECT_FALSE(payloadFits(payload, longTarget, own + 40, error));
    EXPECT_TRUE(
        error.ends_with(" more in " + longTarget.parent_path().string() +
                        ". Choose a shorter folder for the game files in Options, such as C:\\Velmora."))
        << error;
}

// The stage itself, inside a pipeline.
class UnpackStageTest : public UnpackTest {
protected:
    std::pair<StageState, std::string> runUnpack(bool release) {
        PipelineOptions options;
        options.workspace = dir / "games";
        options.repo = release ? target : payload.source;
        if (release) {
            options.payload = payload;
        }
        Pipeline pipeline(buildSteps(test::allSucceedBut<BuildBody>({{Stage::Unpack, unpackStage}})));
        const test::RunOutcome run = test::runToEnd(pipeline, options);
        return {run.stages[Stage::Unpack], run.error};
    }
};

TEST_F(UnpackStageTest, ReportsWhatItDid) {
    auto [state, failure] = runUnpack(false);
    EXPECT_EQ(state.status, StageState::Status::AlreadyDone);
    EXPECT_EQ(state.detail, "Using this checkout");

    std::tie(state, failure) = runUnpack(true);
    EXPECT_EQ(state.status, StageState::Status::Done) << failure;
    EXPECT_EQ(state.detail, "Version 1.0");

    std::tie(state, failure) = runUnpack(true);
    EXPECT_EQ(state.status, StageState::Status::AlreadyDone);
    EXPECT_EQ(state.detail, "Unpacked before");

    payload.version = "2.0";
    writeFile(target / ".velmora-unpacked", kMarker);
    fs::remove_all(payload.fetch);
    std::tie(state, failure) = runUnpack(true);
    EXPECT_EQ(state.status, StageState::Status::Failed);
    EXPECT_TRUE(failure.starts_with("Cannot read " + payload.fetch.string())) << failure;
}

#if defined(_WIN32)
TEST_F(UnpackStageTest, AWorkspaceTooDeepForWindowsFailsBeforeCopying) {
    if (windowsPathLimit() > 260) {
        GTEST_SKIP() << "this system allows long paths";
    }
    target = dir / std::string(230, 'd') / "Velmora-source";
    const auto [state, failure] = runUnpack(true);
    EXPECT_EQ(state.status, StageState::Status::Failed);
    EXPECT_TRUE(
        failure.starts_with("Windows limits a path to 260 characters, and the game's files would need "))
        << failure;
    std::error_code missing;
    EXPECT_FALSE(fs::exists(target.parent_path(), missing));
}
#endif

} // namespace
} // namespace vlm::launcher
