#include "launcher/disc/disc_info.h"
#include "launcher/disc/image_hash.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"
#include "support/fixtures.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;

TEST(BootExecutable, TakesTheNameFromTheFirstBoot2Line) {
    const std::pair<const char*, const char*> cases[] = {
        {"BOOT2 = cdrom0:\\SLUS_990.17;1", "SLUS_990.17"},
        {"boot2=cdrom0:\\SLUS_990.17;1", "SLUS_990.17"},
        {"BOOT2 = cdrom0:\\slus_990.17;1", "slus_990.17"},
        {"BOOT2 = \\SLUS_990.17;1", "SLUS_990.17"},
        {"BOOT2 = cdrom0:\\SLUS_990.17", "SLUS_990.17"},
        {"BOOT2 = cdrom0://\\SLUS_990.17;1", "SLUS_990.17"},
        {"BOOT2 = cdrom0:\\DIR:NAME;1", "DIR:NAME"},
        {"VER = 1.00\r\n \t BOOT2 = cdrom0:\\SLUS_990.17;1 \r\nVMODE = NTSC\r\n", "SLUS_990.17"},
        {"BOOT2\nBOOT2 = cdrom0:\\SLUS_990.17;1", ""},
        {"BOOT2 = cdrom0:;1\nBOOT2 = cdrom0:\\SLUS_990.17;1", ""},
        {"BOOT = cdrom:\\GAME.EXE;1\n", ""},
        {"BOOT2X=cdrom0:\\A.B;1", "A.B"},
        {"BOO", ""},
        {"", ""},
    };
    for (const auto& [systemCnf, name] : cases) {
        EXPECT_EQ(bootExecutable(systemCnf), name) << systemCnf;
    }
}

TEST(ByteCount, TruncatesAndStaysInRange) {
    const std::pair<double, std::uint64_t> cases[] = {
        {0, 0},
        {4707319808.0, 4707319808u},
        {1.9, 1},
        {-5, 0},
        {std::nan(""), 0},
        {1e30, std::numeric_limits<std::uint64_t>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [number, bytes] : cases) {
        JsonValue value;
        value.number = number;
        EXPECT_EQ(byteCount(value), bytes) << number;
    }
}

TEST(LoadHashes, ReportsAMissingOrBrokenFile) {
    const test::TempDir root;
    const fs::path file = root / "config" / "SLUS_990.17" / "hashes.json";
    const std::string missing = "The source tree has no " + pathUtf8(file) + ".";
    JsonValue hashes;
    std::string error;
    EXPECT_FALSE(loadHashes(root.path(), hashes, error));
    EXPECT_EQ(error, missing);

    test::writeFile(file, "");
    error.clear();
    EXPECT_FALSE(loadHashes(root.path(), hashes, error));
    EXPECT_EQ(error, missing);

    test::writeFile(file, "{\"iso\": ");
    JsonValue ignored;
    std::string readerMessage;
    ASSERT_FALSE(parseJson("{\"iso\": ", ignored, readerMessage));
    error.clear();
    EXPECT_FALSE(loadHashes(root.path(), hashes, error));
    EXPECT_EQ(error, pathUtf8(file) + ": " + readerMessage);

    test::writeFile(
        file,
        R"({"iso": {"size": 123, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": {}})");
    error.clear();
    EXPECT_TRUE(loadHashes(root.path(), hashes, error)) << error;
    EXPECT_EQ(hashes["iso"]["size"].number, 123);
}

// Each of these would quietly turn off a check of the copies, or aim one outside them.
TEST(LoadHashes, RefusesADamagedHashFile) {
    const struct {
        const char* json;
        const char* problem;
    } cases[] = {
        {R"({"iso": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})",
         R"("files" is missing or not an object)"},
        {R"({"iso": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": []})",
         R"("files" is missing or not an object)"},
        {R"({"iso": {"size": 1e400, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": {}})",
         R"("iso" is missing or has no valid size and digest)"},
        {R"({"files": {}})", R"("iso" is missing or has no valid size and digest)"},
        {R"({"iso": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": {"A": {"size": 1e400, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}})",
         R"("A" has no valid size and digest)"},
        {R"({"iso": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": {"A": {"size": -1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}})",
         R"("A" has no valid size and digest)"},
        {R"({"iso": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": {"/dev/zero": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}})",
         R"("/dev/zero" is not a path inside the disc)"},
        {R"({"iso": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": {"DATA/../../X": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}})",
         R"("DATA/../../X" is not a path inside the disc)"},
        {R"({"iso": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, "files": {"DATA//X": {"size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}})",
         R"("DATA//X" is not a path inside the disc)"},
    };
    const test::TempDir root;
    const fs::path file = hashesPath(root.path());
    for (const auto& [json, problem] : cases) {
        test::writeFile(file, json);
        JsonValue hashes;
        std::string error;
        EXPECT_FALSE(loadHashes(root.path(), hashes, error)) << json;
        EXPECT_EQ(error, "The hash file " + pathUtf8(file) + " is damaged: " + problem + ".");
    }
}

// A digest that no SHA-256 can be would make every disc fail the check, and
// one in upper case would fail the right disc.
TEST(LoadHashes, TakesOnlyDigestsOf64HexDigitsInEitherCase) {
    const std::string good(64, 'a');
    const struct {
        const char* what;
        std::string digest;
        std::string loaded; // "" when refused
    } cases[] = {
        {"lower case", good, good},
        {"upper case", std::string(32, 'A') + std::string(32, 'f'),
         std::string(32, 'a') + std::string(32, 'f')},
        {"mixed case", "0123456789ABCDEFabcdef" + std::string(42, 'E'),
         "0123456789abcdefabcdef" + std::string(42, 'e')},
        {"two letters", "zz", ""},
        {"short by one", std::string(63, 'a'), ""},
        {"long by one", std::string(65, 'a'), ""},
        {"not hexadecimal", std::string(63, 'a') + "g", ""},
        {"empty", "", ""},
    };
    const test::TempDir root;
    const fs::path file = hashesPath(root.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool inFiles : {false, true}) {
            const std::string iso = inFiles ? good : c.digest;
            const std::string member = inFiles ? c.digest : good;
            test::writeFile(file, R"({"iso": {"size": 1, "sha256": ")" + iso +
                                      R"("}, "files": {"A": {"size": 1, "sha256": ")" + member + R"("}}})");
            JsonValue hashes;
            std::string error;
            const bool loaded = loadHashes(root.path(), hashes, error);
            EXPECT_EQ(loaded, !c.loaded.empty()) << error;
            if (loaded) {
                EXPECT_EQ((inFiles ? hashes["files"]["A"] : hashes["iso"])["sha256"].text, c.loaded);
            } else {
                EXPECT_EQ(error, "The hash file " + pathUtf8(file) + " is damaged: " +
                                     (inFiles ? "\"A\" has no valid size and digest"
                                              : "\"iso\" is missing or has no valid size and digest") +
                                     ".");
            }
        }
    }
}

TEST(IsDiscPath, TakesOnlyRelativePathsOfNames) {
    for (const char* good : {"SYSTEM.CNF", "DATA/MOVIE.PSS", "A/B/C"}) {
        EXPECT_TRUE(isDiscPath(good)) << good;
    }
    for (const char* bad : {"", "/SYSTEM.CNF", "DATA/", "..", "DATA/..", "./A", "A\\B", "C:A"}) {
        EXPECT_FALSE(isDiscPath(bad)) << bad;
    }
}

// --- inspectDisc on images that xorriso made when the tests were built ---

struct InspectCase {
    const char* name;
    const char* tree; // a fixture tree, mastered into discs/TREE.iso
    bool hashFile = true;
    std::size_t appendedBytes = 0;
    const char* boot = "";
    bool recognised = false;
    const char* problem = ""; // "<hash file>" stands for the missing-file message
};

const InspectCase kInspectCases[] = {
    {"recognised", "recognised", true, 0, "SLUS_990.17", true, ""},
    {"one byte larger", "boot2", true, 1, "SLUS_990.17", false,
     "This image is not the size of the known-good dump, so it may be damaged or modified."},
    {"another release", "other-release", true, 0, "slus_990.17", false,
     "This is slus_990.17. Velmora needs the North American release, SLUS_990.17."},
    {"only a BOOT line", "boot-line", true, 0, "", false, "This disc image has no PlayStation 2 boot file."},
    {"no SYSTEM.CNF", "no-system-cnf", true, 0, "", false, "This disc image has no PlayStation 2 boot file."},
    {"no hash file", "boot2", false, 0, "SLUS_990.17", false, "<hash file>"},
};

TEST(InspectDisc, JudgesBootNameAndSize) {
    for (const InspectCase& c : kInspectCases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        const std::optional<fs::path> made = test::fixture("discs/" + std::string(c.tree) + ".iso", reason);
        if (!made) {
            GTEST_SKIP() << reason;
        }
        const test::TempDir dir;
        const fs::path image = dir / "disc.iso";
        fs::copy_file(*made, image);
        const std::uint64_t madeSize = fs::file_size(image);
        if (c.hashFile) {
            test::writeSourceTree(dir / "source", test::hashesJson(madeSize, std::string(64, '0'), {}));
        }
        std::ofstream(image, std::ios::binary | std::ios::app) << std::string(c.appendedBytes, '\0');

        const DiscInfo info = inspectDisc(dir / "source", pathUtf8(image));
        const std::string problem =
            c.problem == std::string("<hash file>")
                ? "The source tree has no " +
                      pathUtf8(dir / "source" / "config" / "SLUS_990.17" / "hashes.json") + "."
                : c.problem;
        EXPECT_TRUE(info.readable);
        EXPECT_EQ(info.volume, "ASHEN_CROWN");
        EXPECT_EQ(info.size, madeSize + c.appendedBytes);
        EXPECT_EQ(info.boot, c.boot);
        EXPECT_EQ(info.recognised, c.recognised);
        EXPECT_EQ(info.problem, problem);
    }
}

// Of the known-good size, the image should have been the disc: its start is damaged.
TEST(InspectDisc, PassesOnTheReadersMessage) {
    const struct {
        std::uint64_t knownSize;
        std::string problem;
    } cases[] = {
        {40001, "This is not an ISO disc image."},
        {40000, "This is not an ISO disc image. The image has the known-good dump's size, but its first "
                "sectors, where a disc describes its files, are damaged or missing: dump the disc again."},
    };
    for (const auto& c : cases) {
        const test::TempDir dir;
        test::writeSourceTree(dir / "source", test::hashesJson(c.knownSize, std::string(64, '0'), {}));
        test::writeFile(dir / "plain.iso", std::string(40000, 'x'));
        const DiscInfo info = inspectDisc(dir / "source", pathUtf8(dir / "plain.iso"));
        EXPECT_FALSE(info.readable);
        EXPECT_FALSE(info.recognised);
        EXPECT_EQ(info.problem, c.problem);
        EXPECT_EQ(info.boot, "");
    }
}

// --- hashFile ---

TEST(HashFile, EmptyFileGivesTheEmptyDigestWithoutProgress) {
    const test::TempDir dir;
    test::writeFile(dir / "empty", "");
    int calls = 0;
    EXPECT_EQ(hashFile(dir / "empty", [&](std::uint64_t, std::uint64_t) { return ++calls, true; }),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(calls, 0);
}

TEST(HashFile, ReportsEveryEightMebibytesAndStopsOnCancel) {
    constexpr std::uint64_t MiB = 1 << 20;
    const std::pair<std::uint64_t, std::vector<std::uint64_t>> cases[] = {
        {2 * MiB, {2 * MiB}},
        {16 * MiB, {8 * MiB, 16 * MiB}},
        {20 * MiB + 5, {8 * MiB, 16 * MiB, 20 * MiB + 5}},
    };
    const test::TempDir dir;
    for (const auto& c : cases) {
        const std::uint64_t size = c.first;
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 2654435761u >> 13);
        }
        test::writeFile(dir / "image", bytes);

        std::vector<std::uint64_t> done;
        EXPECT_EQ(hashFile(dir / "image",
                           [&](std::uint64_t read, std::uint64_t total) {
                               EXPECT_EQ(total, size);
                               done.push_back(read);
                               return true;
                           }),
                  test::sha256Of(bytes));
        EXPECT_EQ(done, c.second) << size;

        done.clear();
        EXPECT_EQ(hashFile(dir / "image",
                           [&](std::uint64_t read, std::uint64_t) {
                               done.push_back(read);
                               return false;
                           }),
                  "");
        EXPECT_EQ(done.size(), 1u) << size;
    }
}

TEST(HashFile, GivesNothingForWhatItCannotRead) {
    const test::TempDir dir;
    EXPECT_EQ(hashFile(dir / "missing", {}), "");
    // A folder opens on some systems but reading it fails; that is no digest.
    EXPECT_EQ(hashFile(dir.path(), {}), "");
}

} // namespace
} // namespace vlm::launcher
