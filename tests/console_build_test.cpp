/*
 * Runs the launcher as a separate program with --build and checks what it leaves behind: exit
 * code, printed lines, launcher.log and the files in the workspace. The ConsoleBuild fixture sets
 * up a temporary source tree; makeDisc adds an image and a hash file that describes it, buildArgs
 * puts both on a command line, and failure cuts the reason out of the output. Tests that must
 * catch a run in progress start it in the background, wait for a printed line and only then send a
 * signal or start a second run. ReleaseBuild adds a copy of the launcher with a payload beside it.
 * Tests skip where the machine lacks what they need, such as a disc image, symbolic links or
 * signals.
 */
#include "base/text.h"
#include "launcher/disc/disc_info.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/foundation/text_format.h"
#include "support/disc_damage.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <cctype>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <thread>

#ifndef _WIN32
#include "support/special_file.h"

#include <unistd.h>
#endif

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using vlm::test::launcherExe;
using vlm::test::ProgramResult;
using vlm::test::readFile;
using vlm::test::RunningProgram;
using vlm::test::runProgram;
using vlm::test::TempDir;
using vlm::test::writeFile;

// Plain text search, so the dots, brackets and quotes of the expected messages need no escaping.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ConsoleBuild : public ::testing::Test {
protected:
    // The member initialisers have run by now, so `tree` already points into the temporary folder.
    // makeDisc later writes the tree again with hashes that fit its image.
    ConsoleBuild() { vlm::test::writeSourceTree(tree); }

    // Copies the build's disc image of the fixture tree `fixture` and describes
    // exactly that image in the tree's hash file, listing `extraMembers`
    // ("path": {...}) as well. False when the build made no such image.
    bool makeDisc(const std::string& fixture = "console", std::uint64_t sparseSize = 0,
                  const std::string& extraMembers = "") {
        std::string reason;
        // The fixture's name is also the image's: "stages" asks for "stages.iso". `reason` goes no
        // further than this function; callers see false and skip with words of their own.
        const std::optional<vlm::test::DiscFixture> made =
            vlm::test::discFixture(fixture, fixture + ".iso", reason);
        if (!made) {
            return false;
        }
        // Tests cut, overwrite and grow `disc`, so they get a copy and the build's own image stays
        // as it was for the others. Overwriting lets a test call makeDisc again.
        fs::copy_file(made->image, disc, fs::copy_options::overwrite_existing);
        const vlm::test::DiscFiles& files = made->files;
        if (sparseSize > 0 && !vlm::test::growSparse(disc, sparseSize)) { // a real image, but slow to hash
            return false;
        }
        // The size is read after the image has grown, so the hash file states the grown size and a
        // run gets as far as hashing. The real digest is not worked out for a grown image; the
        // tests that ask for one stop their run while the check is still going.
        std::string json = vlm::test::hashesJson(
            fs::file_size(disc), sparseSize > 0 ? std::string(64, '0') : vlm::test::sha256Of(readFile(disc)),
            files);
        if (!extraMembers.empty()) {
            // The added text starts with a comma and goes in front of the last "}}", so it follows
            // the entries already listed. This needs the JSON to close with two braces side by
            // side: if rfind found none, insert would throw.
            json.insert(json.rfind("}}"), ",\n  " + extraMembers);
        }
        vlm::test::writeSourceTree(tree, json);
        return true;
    }

    // After the program and --build come pairs of flag and value. The out-of-memory test walks the
    // list two by two from index 2, so a flag without a value must not be put among the pairs.
    std::vector<std::string> buildArgs(const fs::path& image, const fs::path& workspace) const {
        return {launcherExe().string(), "--build",     "--repo",          tree.string(), "--disc",
                image.string(),         "--workspace", workspace.string()};
    }

    // The run's end: "[launcher] FAILED: " and its reason, up to the line break.
    static std::string failure(const std::string& out) {
        const std::size_t start = out.find("[launcher] FAILED: ");
        if (start == std::string::npos) {
            // The whole output is returned, so a comparison that fails shows what the run printed
            // instead of an empty string.
            return "(no failure) " + out;
        }
        const std::size_t reason = start + std::string_view("[launcher] FAILED: ").size();
        // Without a line break after the reason, find gives npos; the count is then still larger
        // than what is left, and substr stops at the end of the text.
        return out.substr(reason, out.find('\n', reason) - reason);
    }

    // Has to stay the first member: the three paths below, and those of ReleaseBuild, are built
    // from it in the order of declaration.
    TempDir dir;
    fs::path tree = dir / "tree";
    fs::path disc = dir / "disc.iso";
    fs::path workspace = dir / "games";
};

TEST_F(ConsoleBuild, AFailedRunPrintsTheErrorAndTheLogTail) {
    const fs::path missing = dir / "missing.iso";
    std::vector<std::string> args = buildArgs(missing, workspace);
    args.insert(args.end(), {"--jobs", "3"});
    const ProgramResult result = runProgram(args);
    EXPECT_EQ(result.exitCode, 1);
    // The failure of a build belongs to the run's ordinary output; nothing goes to the error
    // stream.
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("[launcher] building into " + workspace.string() + " with 3 jobs\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "[launcher] Check the disc: failed\n")) << result.out;
    // The log's tail follows the reason, indented by two spaces. The run ended in its first stage,
    // so the tail is that stage's heading and nothing else, the same single line that the log file
    // is checked for below.
    EXPECT_TRUE(result.out.ends_with("[launcher] FAILED: Cannot use the disc image " + missing.string() +
                                     ": No such file or directory.\n"
                                     "  == Check the disc\n"))
        << result.out;
    EXPECT_FALSE(contains(result.out, "Copy the disc's files"));
    EXPECT_EQ(readFile(workspace / "launcher.log"), "== Check the disc\n");
}

TEST_F(ConsoleBuild, CheckoutWorkspaceIsTheFolderHoldingTheTree) {
    // No --repo and no --workspace: the launcher starts inside the tree and has to find both from
    // its working directory.
    const ProgramResult result =
        runProgram({launcherExe().string(), "--build", "--disc", "missing.iso", "--jobs", "0"}, tree);
    // The temporary folder may itself be reached through a link, so the expected path is resolved
    // first. The text stops before the number of jobs, which --jobs 0 does not settle.
    const std::string expected =
        "[launcher] building into " + fs::weakly_canonical(dir.path()).string() + " with ";
    EXPECT_TRUE(result.out.starts_with(expected)) << result.out;
    EXPECT_TRUE(fs::exists(dir / "launcher.log"));
}

// What is no image of the disc is refused before a single byte is hashed, and
// nothing here may hang: a pipe without a writer, a device without end.
TEST_F(ConsoleBuild, RefusesWhatIsNoDiscImageAtOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "named pipes and devices are POSIX files";
#else
    if (!makeDisc()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path fifo = dir / "fifo.iso";
    // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does here,
    // so the launcher has to look at the kind of file before it opens it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = dir / "loop.iso";
    // A link to itself can never be resolved, which the system reports as too many levels of
    // links.
    fs::create_symlink(loop, loop);
    const fs::path random = dir / "random.iso";
    // An ISO image describes itself from sector 16 on, at byte 16 × 2,048 = 32,768. With 40,000
    // bytes the file reaches past that sector, so it is refused for what it holds there and not
    // for being too short.
    std::string noise(40000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // The product is taken before the shift, so the byte is bits 13 to 20 of i times the
        // constant: 0 for i = 0, 187 for i = 1. No random source is used, so the noise is the same
        // on each run.
        noise[i] = static_cast<char>(i * 2654435761u >> 13);
    }
    writeFile(random, noise);
    const fs::path big = dir / "big.iso";
    fs::copy_file(disc, big);
    // A genuine image at the front, extended to 20 GiB without writing the rest. Hashing it would
    // take long, so the size has to be compared first.
    fs::resize_file(big, std::uint64_t{20} << 30);

    const struct {
        fs::path image;
        std::string message;
    } cases[] = {
        {fifo, "Cannot use the disc image " + fifo.string() + ": it is a named pipe, not a file."},
        {"/dev/zero",
         "Cannot use the disc image /dev/zero: it is a device, not a file; make an image file of "
         "the disc first."},
        {dir.path(), "Cannot use the disc image " + dir.path().string() + ": it is a folder, not a file."},
        {loop, "Cannot use the disc image " + loop.string() + ": Too many levels of symbolic links."},
        {random, "This is not an ISO disc image."},
        {big, "This image is not the size of the known-good dump, so it may be damaged or modified."},
    };
    for (const auto& [image, message] : cases) {
        const ProgramResult result = runProgram(buildArgs(image, workspace));
        EXPECT_EQ(result.exitCode, 1) << image;
        // failure returns the text up to the line break, so this compares the complete reason, not
        // just its beginning.
        EXPECT_EQ(failure(result.out), message);
        EXPECT_FALSE(contains(result.out, "of 0.00 GB")) << result.out;
    }
#endif
}

// A disc that fails the check gets a second line saying why, and the log lists the files.
TEST_F(ConsoleBuild, SaysWhatIsWrongWithADiscThatDoesNotMatch) {
    if (!makeDisc("stages")) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    // Kept in memory so that each damage starts from the intact image; otherwise the damages would
    // pile up and the causes would no longer fit. The hash file goes on describing the intact
    // image.
    const std::string good = readFile(disc);
    for (const vlm::test::DiscDamage& damage : vlm::test::stagesDamages()) {
        SCOPED_TRACE(damage.what);
        writeFile(disc, good);
        damage.apply(disc);
        const ProgramResult result = runProgram(buildArgs(disc, workspace));
        EXPECT_EQ(result.exitCode, 1);
        // The cause has to come on the line right after the failure, with nothing printed between
        // them.
        EXPECT_TRUE(contains(result.out, std::string("[launcher] FAILED: ") + vlm::test::kMismatch +
                                             "\n[launcher] " + damage.cause + "\n"))
            << result.out;
        const std::string log = readFile(workspace / "launcher.log");
        for (const std::string& line : damage.logged) {
            // The line feed is part of the text searched for, so a logged line that goes on after
            // the expected words does not count.
            EXPECT_TRUE(contains(log, line + "\n")) << log;
        }
        EXPECT_TRUE(log.ends_with(damage.cause + "\n")) << log;
    }
}

// The hard cases on copies of the sample disc: each run ends with the check's
// message and a line naming what the drive or the dump did to the disc.
TEST_F(ConsoleBuild, NamesWhatHappenedToADamagedSampleDisc) {
    // The script is run through sh and the test needs all three tools, so it skips here instead of
    // failing halfway through the preparation.
    for (const char* tool : {"sh", "python3", "xorriso"}) {
        if (!vlm::test::findOnPath(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    const fs::path work = dir / "sample";
    const ProgramResult prepared =
        runProgram({"sh", std::string(VLM_SOURCE_DIR) + "/sample/prepare.sh", work.string()});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.out << prepared.err;
    // This test leaves the fixture's own tree aside: the sample brings a source folder with a hash
    // file for its disc, and --repo points there.
    const fs::path source = work / "source";
    const fs::path hashFile = hashesPath(source);
    const std::string good = readFile(work / "disc.iso");
    const std::string knownGood = readFile(hashFile);
    const std::uint64_t size = good.size();
    // The division rounds down: an image of 1,000,005 bytes loses 100,000 and keeps 900,005.
    const std::uint64_t cutTo = size - size / 10;
    std::size_t pastTheEnd = 0;
    for (const char* path : {"DATA/SOUND/BANK0.BIN", "DATA/SOUND/BANK1.BIN", "DATA/TEXT/ENGLISH.BIN",
                             "MOVIES/INTRO.PSS", "SLUS_990.17", "SYSTEM.CNF"}) {
        const IsoEntry entry = vlm::test::entryOf(work / "disc.iso", path);
        // A file counts when its end, start sector times sector size plus length, lies behind the
        // cut; one that ends exactly at the cut is still whole. The comparison adds 1 or 0.
        pastTheEnd += entry.sector * vlm::test::kSector + entry.size > cutTo;
    }
    // With no file beyond the cut the expected message below would make no sense, so a change of
    // the sample's layout stops the test here.
    ASSERT_GT(pastTheEnd, 0u);
    const auto zeroFolder = [](const std::string& folder) {
        // The folder's name is captured by value because the returned function is called later, in
        // the loop, when the parameter is gone. It zeroes the first sector of the folder's own
        // list of files; the files themselves stay intact.
        return [folder](const fs::path& image) {
            vlm::test::overwrite(image, vlm::test::entryOf(image, folder).sector * vlm::test::kSector,
                                 std::string(vlm::test::kSector, '\0'));
        };
    };
    const std::string unread =
        " cannot be read: a sector of its list of files reads as zeros or lacks its "
        "first records. The drive likely could not read it: clean the disc and dump it "
        "again, slowly if your tool allows.";
    const struct {
        const char* what;
        std::function<void(const fs::path&)> damage;
        std::string failed;
        // Left empty, no second line is looked for: the failure's own text already tells the
        // reader what to do.
        std::string cause;
        // Defaults to false, so a case that leaves it out runs with the sample's hash file as it
        // was prepared.
        bool upperCaseDigests = false;
    } cases[] = {
        {"the last tenth missing", [&](const fs::path& image) { fs::resize_file(image, cutTo); },
         launcher::kWrongSize,
         "The dump is incomplete: the image ends " + launcher::thousands(size - cutTo) +
             " bytes early, and " + std::to_string(pastTheEnd) + " of 7 files " +
             (pastTheEnd == 1 ? "reaches" : "reach") + " past its end. Dump the disc again."},
        {"a folder read as zeros", zeroFolder("DATA/SOUND"), "The disc image's folder DATA/SOUND" + unread,
         ""},
        {"a folder above it read as zeros", zeroFolder("DATA"), "The disc image's folder DATA" + unread, ""},
        {"the volume descriptor zeroed",
         [](const fs::path& image) {
             // Sector 16 holds the volume descriptor of an ISO image. The image keeps its size,
             // which is how the cause can say that the size is right and the first sectors are
             // not.
             vlm::test::overwrite(image, 16 * vlm::test::kSector, std::string(vlm::test::kSector, '\0'));
         },
         "This is not an ISO disc image.",
         "The image has the known-good dump's size, but its first sectors, where a disc describes its files, "
         "are damaged or missing: dump the disc again."},
        {"a changed file, digests in upper case",
         [](const fs::path& image) {
             // One byte changes and no size does, so only a digest can show it. That exactly one
             // file is reported also proves the upper-case digests: if letter case mattered, the
             // untouched files would be reported as well.
             vlm::test::changeByte(image,
                                   vlm::test::entryOf(image, "SYSTEM.CNF").sector * vlm::test::kSector);
         },
         vlm::test::kMismatch, "1 file differs: this looks like a modified or different release of the game.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path image = dir / "damaged.iso";
        // Image and hash file are both written anew in each round, so neither the damage nor the
        // upper-case digests carry over to the next case.
        writeFile(image, good);
        c.damage(image);
        std::string hashes = knownGood;
        if (c.upperCaseDigests) {
            // Each search starts one character behind the last match, so it moves on to the next
            // digest and ends when there is none left.
            for (std::size_t at = hashes.find("\"sha256\": \""); at != std::string::npos;
                 at = hashes.find("\"sha256\": \"", at + 1)) {
                // The text searched for is 11 characters long, counting its quotes, colon and
                // space, so the digest's 64 characters are at + 11 to at + 74.
                for (std::size_t i = at + 11; i < at + 11 + 64; ++i) {
                    // toupper is undefined for negative values, which a plain char can have, hence
                    // the cast to unsigned char first.
                    hashes[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(hashes[i])));
                }
            }
        }
        writeFile(hashFile, hashes);
        const ProgramResult result =
            runProgram({launcherExe().string(), "--build", "--repo", source.string(), "--disc",
                        image.string(), "--workspace", (dir / "workspace").string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(failure(result.out), c.failed);
        if (!c.cause.empty()) {
            EXPECT_TRUE(
                contains(result.out, "[launcher] FAILED: " + c.failed + "\n[launcher] " + c.cause + "\n"))
                << result.out;
        }
    }
}

// Each would quietly skip a check of the copies, or aim it outside them.
TEST_F(ConsoleBuild, RefusesADamagedHashFile) {
    // Ends right after "files": so that each case supplies that value, and the loop adds the brace
    // that closes the whole object.
    const std::string base =
        R"({"iso": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": )";
    const struct {
        // Raw strings, so the file holds the escapes \n and \" as JSON writes them. The name they
        // stand for has a real line break and quote in it; the message shows them escaped again
        // and stays on one line.
        std::string files;
        std::string problem;
    } cases[] = {
        {R"({"/dev/zero": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})",
         R"("/dev/zero" is not a path inside the disc)"},
        {R"({"../x": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})",
         R"("../x" is not a path inside the disc)"},
        {R"({"/a\nb\"c": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})",
         R"("/a\nb\"c" is not a path inside the disc)"},
        {"[]", R"("files" is missing or not an object)"},
    };
    for (const auto& [files, problem] : cases) {
        vlm::test::writeSourceTree(tree, base + files + "}");
        // The disc is a device here, which would be refused in words of its own. Getting the hash
        // file's message instead shows that this file is read before the disc is judged.
        const ProgramResult result = runProgram(buildArgs("/dev/null", workspace));
        EXPECT_EQ(failure(result.out),
                  "The hash file " + launcher::hashesPath(tree).string() + " is damaged: " + problem + ".");
    }
}

// Links planted in the workspace are replaced, and what they pointed at is untouched.
TEST_F(ConsoleBuild, ExtractsPastLinksInTheWorkspace) {
    if (!makeDisc()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path outside = dir / "outside";
    writeFile(outside / "victim.txt", "keep me");
    const fs::path copies = workspace / "Extracted_Usa";
    fs::create_directories(copies);
    std::error_code linking;
    // The error code keeps a system that forbids links from throwing, so the test can skip. The
    // second link below needs none, as links have proved possible by then.
    fs::create_symlink(outside / "victim.txt", copies / "SYSTEM.CNF", linking);
    if (linking) {
        GTEST_SKIP() << "cannot make symbolic links here: " << linking.message();
    }
    fs::create_symlink(outside, copies / "DATA");

    // One link stands where a file is to be written, the other where a folder is. Followed, the
    // first would overwrite victim.txt and the second would put A.BIN into the outside folder.
    // What the stages after the copy make of this small tree does not matter here, so the exit
    // code is not checked.
    const ProgramResult result = runProgram(buildArgs(disc, workspace));
    EXPECT_TRUE(contains(result.out, "[launcher] Copy the disc's files: done")) << result.out;
    EXPECT_EQ(readFile(outside / "victim.txt"), "keep me");
    EXPECT_FALSE(fs::exists(outside / "A.BIN"));
    // exists and readFile follow links, so whether the link itself was replaced needs a question
    // of its own.
    EXPECT_FALSE(fs::is_symlink(copies / "SYSTEM.CNF"));
    EXPECT_EQ(readFile(copies / "DATA" / "A.BIN"), "first");

    // The same with the copies' folder itself a link.
    fs::remove_all(copies);
    // remove_all deletes links without following them, so `outside` still holds victim.txt, and
    // the count of one entry below means that nothing was added to it.
    fs::create_directory_symlink(outside, copies);
    const ProgramResult again = runProgram(buildArgs(disc, workspace));
    EXPECT_TRUE(contains(again.out, "[launcher] Copy the disc's files: done")) << again.out;
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::is_symlink(copies));
}

// A big member is checked by size only, so one the disc does not hold must fail the copy.
TEST_F(ConsoleBuild, ALargeMemberMissingAfterTheCopyFails) {
    if (!makeDisc(
            "console", 0,
            R"("DATA/HUGE.BIN": {"size": 70000000, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})")) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const ProgramResult result = runProgram(buildArgs(disc, workspace));
    // The image still has the listed size and digest, so the disc check passes although the list
    // names a file the disc lacks. The gap shows only once the copies are compared with the list.
    EXPECT_EQ(failure(result.out), "DATA/HUGE.BIN is missing or has the wrong size after the copy.");
    EXPECT_TRUE(contains(result.out, "[launcher] Copy the disc's files: failed")) << result.out;
}

TEST_F(ConsoleBuild, AFullDiskIsFoundBeforeTheCopy) {
    // Only the workspace goes on this 4 MiB disk; the image stays in the ordinary temporary
    // folder. The object has to live until the end of the test, as the paths below point into its
    // mount.
    const vlm::test::SmallDisk small(std::uint64_t{4} << 20);
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    if (!makeDisc("stages")) { // 12 MiB of files
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path games = small.path() / "games";
    const ProgramResult result = runProgram(buildArgs(disc, games));
    const std::string reason = failure(result.out);
    // 12 MiB is about 0.0126 GB, printed as 0.01. What is free depends on what the launcher has
    // already written there, but it is below 4 MiB, so the expected text stops at 0.0 and leaves
    // the last digit open.
    EXPECT_TRUE(reason.starts_with("Not enough space in " + games.string() +
                                   ": the disc's files need 0.01 GB and 0.0"))
        << reason;
    EXPECT_TRUE(reason.ends_with(" GB is free.")) << reason;
    // The refusal has to come before the first byte is copied, not when the disk runs full.
    EXPECT_FALSE(fs::exists(games / "Extracted_Usa" / "DATA" / "MOVIE.PSS"));
}

TEST_F(ConsoleBuild, ATooLargeJobCountIsCapped) {
    std::vector<std::string> args = buildArgs(dir / "missing.iso", workspace);
    // The number does not fit in 32 bits, whose largest value is 4,294,967,295, so cutting it
    // short would give some other count. The expected count comes from maxJobs, so the test holds
    // on machines of any size.
    args.insert(args.end(), {"--jobs", "99999999999"});
    const ProgramResult result = runProgram(args);
    EXPECT_TRUE(result.out.starts_with("[launcher] building into " + workspace.string() + " with " +
                                       std::to_string(launcher::maxJobs()) + " jobs\n"))
        << result.out;
}

// Without --workspace a checkout builds beside its tree, however --repo names it.
TEST_F(ConsoleBuild, TheDefaultWorkspaceIsTheFolderAboveTheTree) {
    // The three spellings all name the working directory. Taken as text, the folder above "."
    // would be empty, so the launcher has to resolve the path before it steps up.
    const fs::path above = fs::canonical(dir.path());
    for (const char* repo : {".", "./", "../tree/"}) {
        const ProgramResult result =
            runProgram({launcherExe().string(), "--build", "--repo", repo, "--disc", "missing.iso"}, tree);
        EXPECT_TRUE(result.out.starts_with("[launcher] building into " + above.string() + " with "))
            << repo << ": " << result.out;
    }
}

TEST_F(ConsoleBuild, AWorkspaceTheToolsCannotTakeIsRefusedBeforeItIsMade) {
#ifdef _WIN32
    const std::vector<const char*> names = {"my#games"}; // no line breaks in Windows names
#else
    const std::vector<const char*> names = {"my#games", "line\nbreak", "cr\r", "say\"cheese"};
#endif
    for (const char* name : names) {
        const fs::path odd = dir / name;
        const ProgramResult result = runProgram(buildArgs(dir / "missing.iso", odd));
        const std::string text = odd.string();
        // Tested in this order: a "#" first, then a quote, and what remains, line feed or carriage
        // return, is called a line break. The whole path is searched, so the temporary folder's
        // own name must hold none of them.
        const std::string character = text.find('#') != std::string::npos   ? "\"#\""
                                      : text.find('"') != std::string::npos ? "\"\\\"\""
                                                                            : "a line break";
        // The name is shown escaped, so the line stays one line.
        EXPECT_TRUE(contains(result.out, "[launcher] FAILED: The workspace " + base::shownPath(odd) +
                                             " holds " + character +
                                             ", which the build tools cannot take in a path. Choose "
                                             "another folder.\n"))
            << result.out;
        EXPECT_TRUE(result.out.starts_with("[launcher] building into " + base::shownPath(odd) + " with "))
            << result.out;
        EXPECT_FALSE(contains(result.out, "Check the disc")) << result.out;
        // Refused before the first stage starts and before anything is written, so the folder must
        // not have been created either.
        EXPECT_FALSE(fs::exists(odd)) << name;
    }
}

TEST_F(ConsoleBuild, ADiscPathTheToolsCannotTakeIsRefusedUpFront) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names hold no line breaks";
#endif
    if (!makeDisc()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path odd = dir / "ashen\ncrown.iso";
    // A good image under a bad name, so the name alone can be the cause of the refusal.
    fs::copy_file(disc, odd);
    const ProgramResult result = runProgram(buildArgs(odd, workspace));
    EXPECT_EQ(result.exitCode, 1);
    // The double backslash expects a backslash and the letter n in the output, the escaped form of
    // the line break; a real one would split the message.
    EXPECT_TRUE(contains(
        result.out, "[launcher] FAILED: The disc image " + dir.path().string() +
                        "/ashen\\ncrown.iso holds a line break, which the build tools cannot take in a path. "
                        "Rename it or move it to another folder.\n"))
        << result.out;
    EXPECT_FALSE(contains(result.out, "Check the disc")) << result.out;
    EXPECT_FALSE(fs::exists(workspace));
}

// A relative --repo reaches the tools as an absolute path.
TEST_F(ConsoleBuild, ARelativeRepoReachesTheToolsAbsolute) {
    if (!makeDisc()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    // Tree, disc and workspace are all given relative to the working directory, `dir`.
    const ProgramResult result = runProgram(
        {launcherExe().string(), "--build", "--repo", "tree", "--disc", "disc.iso", "--workspace", "games"},
        dir.path());
    EXPECT_TRUE(contains(result.out, "[launcher] Copy the disc's files: done")) << result.out;
    // The option is looked for in the log. generic_string writes the path with forward slashes on
    // Windows too, the form CMake uses.
    const std::string include =
        "-DCMAKE_PROJECT_PS2Recomp_INCLUDE=" + (tree / "cmake" / "VlmRecompiler.cmake").generic_string();
    EXPECT_TRUE(contains(readFile(workspace / "launcher.log"), include))
        << readFile(workspace / "launcher.log");
}

TEST_F(ConsoleBuild, SigtermCancelsTheRunningStage) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows sends no SIGTERM";
#endif
    // Grown to 64 GiB, the image keeps the check hashing long enough for the signal to arrive in
    // the middle of it.
    if (!makeDisc("console", std::uint64_t{64} << 30)) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    RunningProgram program(buildArgs(disc, workspace));
    // The signal must not be sent before this line appears, or it could arrive before there is a
    // stage to cancel.
    ASSERT_TRUE(program.waitFor("[launcher] Check the disc: running", 20)) << program.output();
    program.signal(SIGTERM);
    // An exit code of 1 means the launcher caught the signal and ended by itself, printing the
    // lines checked below, and was not simply killed by it.
    EXPECT_EQ(program.wait(), 1);
    const std::string& out = program.output();
    EXPECT_TRUE(contains(out, "[launcher] stopping\n")) << out;
    EXPECT_TRUE(contains(out, "[launcher] Check the disc: failed")) << out;
    EXPECT_TRUE(contains(out, "[launcher] FAILED: Cancelled.\n")) << out;
    EXPECT_FALSE(contains(out, "Copy the disc's files")) << out;
}

// A tool that ignores the stop and has started a child that ignores it too:
// once the run has ended, neither is left running.
TEST_F(ConsoleBuild, AStopLeavesNothingOfTheStageRunning) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows sends no SIGTERM";
#endif
    // A real cmake in one of these folders would be run in place of the fake one, and the pid file
    // waited for below would never appear.
    for (const char* folder : {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin"}) {
        if (fs::exists(fs::path(folder) / "cmake")) {
            GTEST_SKIP() << "a cmake in " << folder << " comes before ~/.local/bin";
        }
    }
    if (!makeDisc()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path home = dir / "home";
    const fs::path pidFile = dir / "grandchild.pid";
    // Found in ~/.local/bin before the system's cmake.
    vlm::test::writeFakeTool(home / ".local" / "bin" / "cmake",
                             "spawn '" + pidFile.string() + "' ignore-stop; ignore-stop; sleep 300");
    // HOME leads the launcher to the fake cmake in this test's folder and away from the user's own
    // ~/.local/bin.
    RunningProgram program(buildArgs(disc, workspace), {"HOME=" + home.string()});
    ASSERT_TRUE(program.waitFor("[launcher] Build the recompiler: running", 30)) << program.output();
    // The stage is announced before its tool has got anywhere, so the pid may take a while: up to
    // 3,000 waits of 10 ms, 30 s in all.
    for (int i = 0; i < 3000 && readFile(pidFile).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(readFile(pidFile).empty()) << "the stand-in cmake did not start";
    const long grandchild = std::stol(readFile(pidFile));
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 1);
    EXPECT_TRUE(contains(program.output(), "[launcher] FAILED: Cancelled.\n")) << program.output();
    // A process that has been killed can be listed for a moment longer, so it gets up to 100 waits
    // of 10 ms, one second, to disappear.
    for (int i = 0; i < 100 && vlm::test::processRuns(grandchild); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(vlm::test::processRuns(grandchild));
}

// A launcher killed mid-build: the next run says the last one did not finish;
// a tool killed for want of memory gets the command that builds with fewer jobs.
TEST_F(ConsoleBuild, AKilledRunIsSaidNextTimeAndOutOfMemoryOffersFewerJobs) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no SIGKILL";
#else
    for (const char* folder : {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin"}) {
        if (fs::exists(fs::path(folder) / "cmake")) {
            GTEST_SKIP() << "a cmake in " << folder << " comes before ~/.local/bin";
        }
    }
    if (!makeDisc()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path home = dir / "home";
    const fs::path cmake = home / ".local" / "bin" / "cmake";
    const fs::path pidFile = dir / "cmake.pid";
    std::vector<std::string> args = buildArgs(disc, workspace);
    // Appended last on purpose: the expected command further down is put together from everything
    // except these final two arguments.
    args.insert(args.end(), {"--jobs", "4"});
    {
        // Writes down its own pid and then sleeps, which holds the build in this stage until the
        // launcher is killed.
        vlm::test::writeFakeTool(cmake, "pid '" + pidFile.string() + "'; sleep 300");
        RunningProgram program(args, {"HOME=" + home.string()});
        ASSERT_TRUE(program.waitFor("[launcher] Build the recompiler: running", 30)) << program.output();
        for (int i = 0; i < 3000 && readFile(pidFile).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // SIGKILL cannot be caught, so the launcher has no chance to tidy up; the next run has to
        // notice this from what was left in the workspace.
        program.signal(SIGKILL);
        if (!readFile(pidFile).empty()) {
            vlm::test::endProcess(std::stol(readFile(pidFile))); // its own group outlives the launcher
        }
        // The first run has to be over before the next one starts on the same workspace, which
        // would otherwise be refused as in use.
        program.wait();
    }
    // Takes the place of the sleeping tool: it prints what a compiler driver says when its
    // compiler was killed, then fails. The launcher has to read the cause out of that text.
    vlm::test::writeFakeTool(cmake,
                             "print 'c++: fatal error: Killed signal terminated program cc1plus'; exit 1");
    const ProgramResult again = runProgram(args, {}, {"HOME=" + home.string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(contains(again.out,
                         "\n[launcher] The last build did not finish; this one goes on from where it "
                         "stopped.\n"))
        << again.out;
    EXPECT_EQ(failure(again.out), "Build the recompiler failed; the log shows why.");
    EXPECT_TRUE(
        contains(again.out, "\n[launcher] The computer ran out of memory: 4 compile jobs ran at once"))
        << again.out;
    std::string expected = "\n[launcher] to build again with 2 jobs: vlm-launcher --build";
    // args has 10 entries: the program, --build, three pairs and --jobs 4. The limit is 10 - 2 =
    // 8, so i takes 2, 4 and 6 and copies --repo, --disc and --workspace; the new number of jobs
    // is added after them. The paths are expected bare, without quotes.
    for (std::size_t i = 2; i + 1 < args.size() - 2; i += 2) {
        expected += " " + args[i] + " " + args[i + 1];
    }
    EXPECT_TRUE(contains(again.out, expected + " --jobs 2\n")) << expected << "\n" << again.out;
    // The cause goes into the log as well, where it is still found after the console has been
    // closed.
    EXPECT_TRUE(contains(readFile(workspace / "launcher.log"), "\nCause: out of memory: "));
#endif
}

TEST_F(ConsoleBuild, ASecondRunOnTheSameWorkspaceIsRefused) {
    if (!makeDisc("console", std::uint64_t{64} << 30)) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    RunningProgram first(buildArgs(disc, workspace));
    // The second run may start only once the first is known to hold the workspace; the grown image
    // keeps it there meanwhile.
    ASSERT_TRUE(first.waitFor("[launcher] Check the disc: running", 20)) << first.output();
    const ProgramResult second = runProgram(buildArgs(disc, workspace));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(failure(second.out), "Another build is using " + workspace.string() +
                                       ". Wait for it to end or choose another folder.");
    first.signal(SIGTERM);
#ifdef _WIN32
    EXPECT_EQ(first.wait(), -1); // no signal there: ended outright
#else
    EXPECT_EQ(first.wait(), 1);
#endif
    // The first run's log is still there, written to its end.
    EXPECT_EQ(readFile(workspace / "launcher.log"), "== Check the disc\n");
}

// Two runs on one checkout with workspaces of their own would build into the
// same build folder of the tree.
TEST_F(ConsoleBuild, ASecondRunOnTheSameCheckoutIsRefused) {
    if (!makeDisc("console", std::uint64_t{64} << 30)) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    RunningProgram first(buildArgs(disc, workspace));
    ASSERT_TRUE(first.waitFor("[launcher] Check the disc: running", 20)) << first.output();
    // The workspaces differ but the tree is the same, so a lock on the workspace alone would let
    // this run through.
    const ProgramResult second = runProgram(buildArgs(disc, dir / "other-games"));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(failure(second.out), "Another build is using " + (tree / "build").string() +
                                       ", the source tree's build folder, with another workspace. Wait for "
                                       "it to end.");
    // The refusal has to come before the second workspace gets a log of its own.
    EXPECT_FALSE(fs::exists(dir / "other-games" / "launcher.log"));
    first.signal(SIGTERM);
#ifdef _WIN32
    EXPECT_EQ(first.wait(), -1);
#else
    EXPECT_EQ(first.wait(), 1);
#endif
}

// A copy of the program with a payload beside it runs in release mode.
TEST_F(ConsoleBuild, APayloadBesideTheProgramMeansReleaseMode) {
    const fs::path bin = dir / "release";
    fs::create_directories(bin);
    // The launcher looks for the payload beside its own file, so it has to be copied; a payload
    // next to the build's launcher would change the other tests too.
    fs::copy_file(launcherExe(), bin / launcherExe().filename());
    writeFile(
        bin / "payload" / "payload.json",
        R"({"version": "1.2.3", "paths": {"source": "source", "python": "python3", "cmake": "cmake"}})");
    vlm::test::writeSourceTree(bin / "payload" / "source");
    // An empty file and an empty folder are enough for the tools: the run ends at the missing disc
    // before it needs them.
    writeFile(bin / "payload" / "python3", "");
    fs::create_directories(bin / "payload" / "cmake" / "bin");

    const fs::path home = dir / "home";
    // Neither --repo nor --workspace is given, so the workspace falls under the home folder. Both
    // variables are set because POSIX systems name that folder in HOME and Windows in USERPROFILE.
    const ProgramResult result = runProgram(
        {(bin / launcherExe().filename()).string(), "--build", "--disc", "missing.iso", "--jobs", "2"},
        dir.path(), {"HOME=" + home.string(), "USERPROFILE=" + home.string()});
    EXPECT_TRUE(result.out.starts_with("[launcher] building into " + (home / "Velmora").string() +
                                       " with 2 jobs, from release 1.2.3\n"))
        << result.out << result.err;
    EXPECT_TRUE(fs::exists(home / "Velmora" / "launcher.log"));

    // --repo forces checkout mode even with a payload beside the program.
    const ProgramResult checkout =
        runProgram({(bin / launcherExe().filename()).string(), "--build", "--repo", tree.string(), "--disc",
                    "missing.iso", "--workspace", (dir / "ws").string()});
    EXPECT_TRUE(checkout.out.starts_with("[launcher] building into " + (dir / "ws").string() + " with "))
        << checkout.out;
    EXPECT_FALSE(contains(checkout.out, "from release")) << checkout.out;
}

#ifndef _WIN32
// A release beside the program whose payload's source tree knows the console
// disc: the run reaches the unpack and, for these payloads, ends there.
class ReleaseBuild : public ConsoleBuild {
protected:
    bool makeRelease() {
        // Has to come first: it writes the tree's hash file for this disc, and the copy of the
        // tree made below takes that file into the payload. In the other order the release would
        // not know the disc.
        if (!makeDisc()) {
            return false;
        }
        fs::create_directories(bin);
        fs::copy_file(launcherExe(), bin / launcherExe().filename());
        writeFile(payload / "payload.json",
                  R"({"version": "1.0", "paths": {"source": "source", "fetch": "fetch", "deps": "deps",
                      "python": "python3", "cmake": "cmake"}})");
        fs::copy(tree, payload / "source", fs::copy_options::recursive);
        writeFile(payload / "python3", "");
        fs::create_directories(payload / "cmake" / "bin");
        writeFile(payload / "fetch" / "lib-src" / "CMakeLists.txt", "project(lib)\n");
        fs::create_directories(payload / "deps");
        return true;
    }

    std::vector<std::string> releaseArgs() const {
        // No --repo here, since it would force checkout mode and the payload would be ignored.
        return {(bin / launcherExe().filename()).string(),
                "--build",
                "--disc",
                disc.string(),
                "--workspace",
                workspace.string()};
    }

    fs::path bin = dir / "release";
    fs::path payload = bin / "payload";
    // Where the launcher puts its copy of the payload's source tree, inside the workspace.
    fs::path source = workspace / "Velmora-source";
};

// A link named build in the payload's source would have led the unpack's own
// writes (the fetched sources, the stamp, the whole game build) out of the workspace.
TEST_F(ReleaseBuild, ABuildLinkInThePayloadWritesNothingOutside) {
    if (!makeRelease()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, payload / "source" / "build");

    const ProgramResult result = runProgram(releaseArgs());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(failure(result.out), "Cannot copy " + (payload / "source" / "build").string() +
                                       ": it would take the place of " + (source / "build").string() +
                                       ", which the launcher writes itself")
        << result.out;
    // Two separate rules: nothing was written through the link, and the link itself was not
    // carried over into the workspace.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(source / "build"));
}

// A pipe or a device anywhere in the payload ends the run with its name; a
// pipe was opened before and waited on for ever, deaf to SIGTERM.
TEST_F(ReleaseBuild, APipeOrADeviceInThePayloadEndsTheRun) {
    if (!makeRelease()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    for (const test::SpecialFile& c : test::kSpecialFiles) {
        SCOPED_TRACE(c.name);
        // Each case starts without a workspace, so nothing an earlier run unpacked can decide how
        // this one goes.
        fs::remove_all(workspace);
        const fs::path entry = payload / "source" / "src" / c.name;
        fs::create_directories(entry.parent_path());
        // Some of these files may not be possible to make here, as device nodes usually need root;
        // those cases are passed over.
        if (!test::makeSpecialFile(entry, c)) {
            continue;
        }
        RunningProgram program(releaseArgs());
        // Waits at most 30 s, so a run that hangs on the file is reported along with its output.
        EXPECT_TRUE(program.waitFor("[launcher] FAILED: ", 30)) << program.output();
        EXPECT_EQ(program.wait(), 1);
        EXPECT_EQ(failure(program.output()), "Cannot copy " + entry.string() + ": " + c.reason);
        EXPECT_FALSE(fs::exists(source / "src" / c.name));
        // Left in place, this entry could be met first in the next round and be named instead of
        // that round's file.
        fs::remove(entry);
    }
}

// SIGTERM while the payload holds a pipe: the run ends rather than waiting on it.
TEST_F(ReleaseBuild, SigtermEndsARunWhosePayloadHoldsAPipe) {
    if (!makeRelease()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    ASSERT_EQ(::mkfifo((payload / "source" / "pipe").c_str(), 0644), 0);
    RunningProgram program(releaseArgs());
    ASSERT_TRUE(program.waitFor("[launcher] building into", 20)) << program.output();
    program.signal(SIGTERM);
    // The reason is left open: the run may come to the pipe and refuse it before the signal takes
    // effect. What counts is that it ends.
    EXPECT_TRUE(program.waitFor("[launcher] FAILED: ", 30)) << program.output();
    EXPECT_EQ(program.wait(), 1);
}

// A named pipe given as the fetched sources' folder, by an absolute path: the
// run ends at once with its name, never waiting on the pipe.
TEST_F(ReleaseBuild, APipeAsTheFetchFolderEndsTheRunAtOnce) {
    if (!makeRelease()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path pipe = dir / "fetch-pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // Written again with an absolute path for "fetch" while the other entries stay relative to the
    // payload. The path goes into the JSON unescaped, which works as long as it holds no quote or
    // backslash.
    writeFile(payload / "payload.json", R"({"version": "1.0", "paths": {"source": "source", "fetch": ")" +
                                            pipe.string() +
                                            R"(", "deps": "deps", "python": "python3", "cmake": "cmake"}})");

    RunningProgram program(releaseArgs());
    EXPECT_TRUE(program.waitFor("[launcher] FAILED: ", 30)) << program.output();
    EXPECT_EQ(program.wait(), 1);
    EXPECT_EQ(failure(program.output()),
              "Cannot read " + pipe.string() + ": it is a named pipe, not a folder")
        << program.output();
    // This file would mark the unpack as finished, so a run that broke off must not leave it
    // behind.
    EXPECT_FALSE(fs::exists(source / "build" / "payload-unpacked.txt"));
}

// A payload file the player may not read is named where it lies in the payload.
TEST_F(ReleaseBuild, AnUnreadablePayloadFileIsNamedAsThePayloadsFile) {
    if (!makeRelease()) {
        GTEST_SKIP() << "cannot make a disc image here";
    }
    const fs::path locked = payload / "source" / "setup.py";
    fs::permissions(locked, fs::perms::none);
    std::vector<std::string> args = releaseArgs();
    if (geteuid() == 0) { // root reads anything: run as root without that power
        // setpriv starts the launcher without the two capabilities that let root pass over
        // permission bits. The words go in front of the launcher's own path, and "--" ends
        // setpriv's options.
        args.insert(args.begin(), {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"});
    }
    const ProgramResult result = runProgram(args);
    // Given back before the checks, so the file is ordinary again whatever they find.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(failure(result.out), "Cannot read " + locked.string() + ": Permission denied") << result.out;
}
#endif

// A player who unpacked a damaged release hears that, not the developer's --repo.
TEST_F(ConsoleBuild, ADamagedManifestBesideTheProgramSaysToUnpackAgain) {
    const fs::path bin = dir / "release";
    const fs::path payload = bin / "payload";
    vlm::test::writeSourceTree(payload / "source");
    fs::copy_file(launcherExe(), bin / launcherExe().filename());
    struct Case {
        const char* manifest;
        std::string reason;
    };
    // An empty manifest is reported like a missing one. The second text is 17 characters long, so
    // offset 17 is its end, where the next key should begin. The third is valid JSON with the
    // wrong types: a number for the version and a list for the paths.
    const Case cases[] = {
        {"", "There is no payload.json in " + payload.string()},
        {"{\"version\": \"1\", ", "expected a string at offset 17"},
        {R"({"version": 1, "paths": ["source"]})", "The payload in " + payload.string() + " is incomplete"},
    };
    for (const Case& c : cases) {
        writeFile(payload / "payload.json", c.manifest);
        const ProgramResult result = runProgram(
            {(bin / launcherExe().filename()).string(), "--build", "--disc", "missing.iso"}, dir.path());
        // Exit code 2 and a message on the error stream, unlike a failed build with its code 1 and
        // its line in the ordinary output: here no build was started at all.
        EXPECT_EQ(result.exitCode, 2) << c.manifest;
        EXPECT_EQ(result.err, "The release's payload/payload.json cannot be read: " + c.reason +
                                  "; unpack the release again.\n")
            << c.manifest;
    }
    // Without a manifest the folder is no release: the checkout's words stay.
    fs::remove(payload / "payload.json");
    // The payload folder is still there, so it is the manifest that makes a release. The working
    // directory holds the tree but does not lie inside one, hence the request for --repo.
    const ProgramResult bare = runProgram(
        {(bin / launcherExe().filename()).string(), "--build", "--disc", "missing.iso"}, dir.path());
    EXPECT_EQ(bare.err, "not inside a Velmora source tree; pass --repo\n");
}

} // namespace
} // namespace vlm::launcher
