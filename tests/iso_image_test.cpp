#include "launcher/disc/iso_image.h"
#include "launcher/foundation/paths.h"
#include "support/fixtures.h"
#include "support/iso_writer.h"
#include "support/test_support.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::iso::ImageWriter;
using test::iso::kFolder;
using test::iso::kMultiExtent;
using test::iso::kSector;
using test::iso::Record;

constexpr const char* kDamaged = "The disc image's directory tree is damaged.";
constexpr const char* kEndsEarly = "The disc image ends early; it may be incomplete.";
constexpr const char* kMultiExtentMessage =
    "The disc image uses multi-extent files, which this launcher does not read.";
constexpr const char* kTooSmall = "This file is too small to be a disc image.";
constexpr const char* kNotIso = "This is not an ISO disc image.";
constexpr std::uint64_t kMiB = 1024 * 1024;

// What open says of a folder whose list of files the drive did not read.
std::string unreadable(const std::string& folder) {
    return "The disc image's " + folder +
           " cannot be read: a sector of its list of files reads as zeros or lacks its first records. The "
           "drive likely could not read it: clean the disc and dump it again, slowly if your tool allows.";
}
const std::string kRootUnreadable = unreadable("root folder");
const std::string kSubUnreadable = unreadable("folder DATA/SUB");

// DATA/SUB below the root, at sectors 19 and 20, holding one file.
void subFolder(ImageWriter& w) {
    w.folder(ImageWriter::kRoot, {{"DATA", 19, kSector, kFolder}});
    w.folder(19, {{"SUB", 20, kSector, kFolder}});
    w.folder(20, {{"FILE;1", 21, 1}});
}

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

std::vector<std::string> pathsOf(const IsoImage& iso) {
    std::vector<std::string> paths;
    for (const IsoEntry& entry : iso.entries) {
        paths.push_back(entry.path);
    }
    return paths;
}

using Files = test::DiscFiles;

// --- Images made by mastering tools -------------------------------------------

// The images that each mastering tool made of the fixture trees when the tests
// were built (tests/fixtures): plain ISO 9660, no Rock Ridge, no Joliet, volume
// "  TEST VOL \t".
class ToolImageTest : public testing::TestWithParam<const char*> {
protected:
    // The tool's image of the fixture tree `tree`; false with the reason when
    // the build made none.
    bool image(const std::string& tree, test::DiscFixture& disc) {
        std::optional<test::DiscFixture> made = test::discFixture(tree, imageName(tree), reason);
        if (made) {
            disc = std::move(*made);
        }
        return made.has_value();
    }
    std::string imageName(const std::string& tree) const { return tree + "." + GetParam() + ".iso"; }

    test::DiscFixture disc;
    std::string reason;
    test::TempDir temp;
};

// small: a boot file, names with and without extensions, an empty file, an
// empty folder, files of several sectors and one of some 5 MiB.
TEST_P(ToolImageTest, ListsTheTreeDepthFirstInDiscOrder) {
    if (!image("small", disc)) {
        GTEST_SKIP() << reason;
    }
    const std::string path = pathUtf8(disc.image);
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(path, error)) << error;

    EXPECT_EQ(iso.path, path);
    EXPECT_EQ(iso.volume, "TEST VOL");
    EXPECT_EQ(iso.size, fs::file_size(disc.image));
    std::vector<std::string> listed;
    for (const IsoEntry& entry : iso.entries) {
        listed.push_back(entry.path + (entry.directory ? "/" : ""));
    }
    // Folders are marked with a trailing "/" here.
    const std::vector<std::string> expected = {
        "DATA/",   "DATA/A.TXT",       "DATA/EMPTYDIR/", "DATA/SUB/",   "DATA/SUB/FILE.BIN", "EMPTY.BIN",
        "MOVIES/", "MOVIES/INTRO.PSS", "README",         "SLUS_990.17", "SYSTEM.CNF",
    };
    EXPECT_EQ(listed, expected);
}

TEST_P(ToolImageTest, FindsPathsWholeIgnoringCase) {
    if (!image("small", disc)) {
        GTEST_SKIP() << reason;
    }
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(pathUtf8(disc.image), error)) << error;

    const struct {
        const char* wanted;
        const char* found; // null: nothing
    } cases[] = {
        {"SYSTEM.CNF", "SYSTEM.CNF"},
        {"system.cnf", "SYSTEM.CNF"},
        {"data/sub/File.Bin", "DATA/SUB/FILE.BIN"},
        {"DATA", "DATA"},
        {"README", "README"},
        {"/SYSTEM.CNF", nullptr},
        {"SYSTEM.CNF ", nullptr},
        {"SYSTEM.CN", nullptr},
        {"DATA/", nullptr},
        {"DATA/../README", nullptr},
        {"README.", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const IsoEntry* entry = iso.find(c.wanted);
        if (c.found == nullptr) {
            EXPECT_EQ(entry, nullptr) << c.wanted;
        } else {
            ASSERT_NE(entry, nullptr) << c.wanted;
            EXPECT_EQ(entry->path, c.found);
        }
    }
}

TEST_P(ToolImageTest, ReadsAndExtractsTheBytesThatWereMastered) {
    if (!image("small", disc)) {
        GTEST_SKIP() << reason;
    }
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(pathUtf8(disc.image), error)) << error;

    ASSERT_EQ(disc.files.size(), 7U);
    std::uint64_t total = 0;
    for (const auto& [name, bytes] : disc.files) {
        const IsoEntry* entry = iso.find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_FALSE(entry->directory);
        EXPECT_EQ(entry->size, bytes.size()) << name;
        std::string read;
        ASSERT_TRUE(iso.read(*entry, read, error)) << error;
        EXPECT_TRUE(read == bytes) << name;
        total += bytes.size();
    }
    EXPECT_GT(total, 5 * kMiB);

    const fs::path out = temp / "out" / "deeper";
    std::vector<std::uint64_t> done;
    ASSERT_TRUE(iso.extract(
        out,
        [&](std::uint64_t written, std::uint64_t all) {
            EXPECT_EQ(all, total);
            done.push_back(written);
            return true;
        },
        error))
        << error;
    for (const auto& [name, bytes] : disc.files) {
        EXPECT_TRUE(test::readFile(out / name) == bytes) << name;
    }
    EXPECT_TRUE(fs::is_directory(out / "DATA" / "SUB"));
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::ranges::is_sorted(done));
    EXPECT_EQ(done.back(), total);
}

// bsdtar's long listing: path -> (size, folder), without the root.
std::map<std::string, std::pair<std::uint64_t, bool>> bsdtarListing(const std::string& listed) {
    std::map<std::string, std::pair<std::uint64_t, bool>> listing;
    for (const std::string& line : test::splitLines(listed)) {
        std::istringstream fields(line);
        std::string mode, links, owner, group, month, day, time, name;
        std::uint64_t size = 0;
        fields >> mode >> links >> owner >> group >> size >> month >> day >> time >> name;
        if (name != ".") {
            listing[name] = {size, mode[0] == 'd'};
        }
    }
    return listing;
}

// many: the small disc's files, a folder of some twenty sectors and ten nested
// folders; bsdtar listed the image when it was made.
TEST_P(ToolImageTest, AgreesWithBsdtarOnPathsAndSizes) {
    std::optional<fs::path> listing;
    if (!image("many", disc) ||
        !(listing = test::fixture("discs/" + imageName("many") + ".bsdtar.txt", reason))) {
        GTEST_SKIP() << reason;
    }
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(pathUtf8(disc.image), error)) << error;

    std::map<std::string, std::pair<std::uint64_t, bool>> ours;
    for (const IsoEntry& entry : iso.entries) {
        EXPECT_TRUE(ours.emplace(entry.path, std::pair{entry.size, entry.directory}).second) << entry.path;
    }
    EXPECT_GT(ours.size(), 1000U);
    EXPECT_EQ(ours, bsdtarListing(test::readFile(*listing)));
}

// deep32, deep33: D1/D2/.../LEAF.TXT, that many folders deep.
TEST_P(ToolImageTest, AcceptsThirtyTwoLevelsOfFoldersAndRefusesThirtyThree) {
    for (const int levels : {32, 33}) {
        SCOPED_TRACE(levels);
        if (!image("deep" + std::to_string(levels), disc)) {
            GTEST_SKIP() << reason;
        }
        std::string deepest;
        for (int i = 1; i <= levels; ++i) {
            deepest += (i > 1 ? "/D" : "D") + std::to_string(i);
        }
        IsoImage iso;
        std::string error;
        const bool opened = iso.open(pathUtf8(disc.image), error);
        if (levels == 32) {
            ASSERT_TRUE(opened) << error;
            ASSERT_NE(iso.find(deepest + "/LEAF.TXT"), nullptr);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(error, kDamaged);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Makers, ToolImageTest, testing::Values("genisoimage", "xorriso"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// --- A made image, patched ----------------------------------------------------

// root80: F10.BIN to F89.BIN, a root folder of two sectors; a copy is patched.
TEST(PatchedImageTest, ZeroLengthRecordSkipsToTheFolderSecondSector) {
    std::string reason;
    const std::optional<test::DiscFixture> made =
        test::discFixture("root80", "root80.genisoimage.iso", reason);
    if (!made) {
        GTEST_SKIP() << reason;
    }
    const Files& files = made->files;
    ASSERT_EQ(files.size(), 80U);
    test::TempDir dir;
    const fs::path path = dir / "disc.iso";
    std::string bytes = test::readFile(made->image);
    const auto rootSector = static_cast<unsigned char>(bytes[16 * kSector + 158]) |
                            static_cast<unsigned char>(bytes[16 * kSector + 159]) << 8;
    const std::size_t root = static_cast<std::size_t>(rootSector) * kSector;
    const auto recordOf = [&](const std::string& name) {
        return bytes.find(name + ";1", root) - 33;
    };
    ASSERT_LT(recordOf("F89.BIN"), root + 2 * kSector) << "the root should span two sectors";
    ASSERT_GE(recordOf("F89.BIN"), root + kSector);

    // The first file's record becomes the end of the first sector, in its middle.
    std::vector<std::string> expected;
    for (const auto& [name, unused] : files) {
        if (recordOf(name) >= root + kSector) {
            expected.push_back(name);
        }
    }
    ASSERT_FALSE(expected.empty());
    ASSERT_LT(expected.size(), files.size());
    bytes[recordOf("F10.BIN")] = 0;
    test::writeFile(path, bytes);

    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(pathUtf8(path), error)) << error;
    EXPECT_EQ(pathsOf(iso), expected);
}

// --- Progress and cancellation --------------------------------------------------

// One image holding a single 10 MiB file, made once for the suite.
class TenMegabyteTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<test::TempDir>();
        contents = std::make_unique<std::string>(randomBytes(10 * kMiB, 4));
        ImageWriter writer(20 + 10 * kMiB / kSector);
        writer.folder(ImageWriter::kRoot, {{"BIG.BIN;1", 20, static_cast<std::uint32_t>(contents->size())}});
        writer.bytes.replace(20 * kSector, contents->size(), *contents);
        test::writeFile(dir->path() / "big.iso", writer.bytes);
    }
    static void TearDownTestSuite() {
        dir.reset();
        contents.reset();
    }

    // Opens the image; the tests below need it open.
    IsoImage opened() {
        IsoImage iso;
        std::string error;
        EXPECT_TRUE(iso.open(pathUtf8(dir->path() / "big.iso"), error)) << error;
        return iso;
    }

    static inline std::unique_ptr<test::TempDir> dir;
    static inline std::unique_ptr<std::string> contents;
    test::TempDir out;
};

TEST_F(TenMegabyteTest, ReportsEveryFourMegabyteChunk) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    std::string error;
    ASSERT_TRUE(opened().extract(
        out.path(),
        [&](std::uint64_t done, std::uint64_t total) {
            calls.emplace_back(done, total);
            return true;
        },
        error))
        << error;
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {4 * kMiB, 10 * kMiB}, {8 * kMiB, 10 * kMiB}, {10 * kMiB, 10 * kMiB}};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(test::readFile(out / "BIG.BIN") == *contents);
}

TEST_F(TenMegabyteTest, CancelOnTheFirstChunkLeavesItWritten) {
    std::string error;
    EXPECT_FALSE(opened().extract(
        out.path(), [](std::uint64_t, std::uint64_t) { return false; }, error));
    EXPECT_EQ(error, "Cancelled.");
    EXPECT_TRUE(test::readFile(out / "BIG.BIN") == contents->substr(0, 4 * kMiB));
}

TEST_F(TenMegabyteTest, CopiesAcrossFileSystemsThroughTheBuffer) {
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/shm, a second file system";
#else
    // The kernel will not copy between different file systems; the buffer must
    // take over without losing or repeating a byte.
    struct stat here {};
    struct stat shm {};
    if (stat("/dev/shm", &shm) != 0 || stat(dir->path().c_str(), &here) != 0 || here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const fs::path target = fs::path("/dev/shm") / ("vlm-iso-test-" + std::to_string(getpid()));
    std::string error;
    const bool extracted = opened().extract(target, {}, error);
    const bool same = test::readFile(target / "BIG.BIN") == *contents;
    std::error_code ignored;
    fs::remove_all(target, ignored);
    EXPECT_TRUE(extracted) << error;
    EXPECT_TRUE(same);
#endif
}

// --- Hand-made images: names ----------------------------------------------------

std::string saved(const test::TempDir& dir, const ImageWriter& writer) {
    const fs::path path = dir / "disc.iso";
    test::writeFile(path, writer.bytes);
    return pathUtf8(path);
}

TEST(IsoNameTest, DropsTheVersionAndTheDotOfNamesWithoutExtension) {
    const struct {
        const char* stored;
        const char* listed;
    } cases[] = {
        {"SYSTEM.CNF;1", "SYSTEM.CNF"},
        {"README.;1", "README"},
        {"NOVERSION", "NOVERSION"},
        {"TWO..;1", "TWO."},
        {"A.B.C;1", "A.B.C"},
        {"DOT.", "DOT"},
        {"V;1;2", "V"},
        {"lower.txt;1", "lower.txt"},
    };
    ImageWriter writer;
    std::vector<Record> records;
    for (const auto& c : cases) {
        records.push_back({c.stored, 20, 1});
    }
    writer.folder(ImageWriter::kRoot, records);
    test::TempDir dir;
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(saved(dir, writer), error)) << error;
    ASSERT_EQ(iso.entries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(iso.entries[i].path, cases[i].listed) << cases[i].stored;
    }
}

// --- Hand-made images: everything that open refuses ----------------------------

struct Damage {
    const char* name;
    std::function<void(ImageWriter&)> apply;
    const char* message;
};

// A root folder with one file record of the given stored name.
std::function<void(ImageWriter&)> rootFile(std::string stored) {
    return [stored](ImageWriter& w) {
        w.folder(ImageWriter::kRoot, {{stored, 20, 1}});
    };
}

// `levels` folders, each holding the next twice (as "A" and "B"): a tree of
// some 2^levels paths in `levels` + 1 sectors.
void doublingTree(ImageWriter& w, std::uint32_t levels) {
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint32_t next = ImageWriter::kRoot + level + 1;
        w.folder(ImageWriter::kRoot + level, {{"A", next, kSector, kFolder}, {"B", next, kSector, kFolder}});
    }
    w.folder(ImageWriter::kRoot + levels, {});
}

const Damage kDamages[] = {
    {"shorter than the descriptor", [](ImageWriter& w) { w.bytes.resize(17 * kSector - 1); }, kTooSmall},
    {"descriptor of another type", [](ImageWriter& w) { w.bytes[16 * kSector] = 2; }, kNotIso},
    {"other standard identifier", [](ImageWriter& w) { w.bytes[16 * kSector + 5] = '2'; }, kNotIso},
    {"root beyond the end",
     [](ImageWriter& w) { w.setRoot(static_cast<std::uint32_t>(w.bytes.size() / kSector - 1), kSector + 1); },
     kDamaged},
    {"folder beyond the end",
     [](ImageWriter& w) {
         w.folder(ImageWriter::kRoot, {{"FAR", 4000000000U, kSector, kFolder}});
     },
     kDamaged},
    {"record shorter than 34 bytes",
     [](ImageWriter& w) {
         w.folder(ImageWriter::kRoot, {{"A;1", 20, 1}});
         w.bytes[ImageWriter::kRoot * kSector + 68] = 33;
     },
     kDamaged},
    {"record shorter than its name",
     [](ImageWriter& w) {
         w.folder(ImageWriter::kRoot, {{"NAME;1", 20, 1}});
         w.bytes[ImageWriter::kRoot * kSector + 68 + 32] = 20;
     },
     kDamaged},
    {"record past the folder's data",
     [](ImageWriter& w) {
         w.folder(ImageWriter::kRoot, {{"NAME;1", 20, 1}});
         w.setRoot(ImageWriter::kRoot, 68 + 10);
     },
     kDamaged},
    {"empty name", rootFile(";1"), kDamaged},
    {"name that is only a dot", rootFile(".;1"), kDamaged},
    {"name of two dots", rootFile("..;1"), kDamaged},
    {"name of three dots", rootFile("..."), kDamaged},
    {"name with a slash", rootFile("A/B;1"), kDamaged},
    {"name with a backslash", rootFile("A\\B;1"), kDamaged},
    {"name with a colon", rootFile("C:;1"), kDamaged},
    {"name with a NUL byte", rootFile(std::string("A\0B;1", 5)), kDamaged},
    {"multi-extent file",
     [](ImageWriter& w) {
         w.folder(ImageWriter::kRoot, {{"PART;1", 20, 1, kMultiExtent}, {"PART;1", 21, 1}});
     },
     kMultiExtentMessage},
    {"name listed as a file and as a folder",
     [](ImageWriter& w) {
         w.folder(ImageWriter::kRoot, {{"TMP;1", 20, 1}, {"TMP", 19, kSector, kFolder}});
         w.folder(19, {});
     },
     kDamaged},
    {"folder that holds the root",
     [](ImageWriter& w) {
         w.folder(ImageWriter::kRoot, {{"LOOP", ImageWriter::kRoot, kSector, kFolder}});
     },
     kDamaged},
    {"folder that holds itself",
     [](ImageWriter& w) {
         w.folder(ImageWriter::kRoot, {{"SUB", 19, kSector, kFolder}});
         w.folder(19, {{"AGAIN", 19, kSector, kFolder}});
     },
     kDamaged},
    {"two records of one folder", [](ImageWriter& w) { doublingTree(w, 1); }, kDamaged},
    // Without the check: 2^21 paths here, 2^33 at the depth limit.
    {"tree that doubles at every level", [](ImageWriter& w) { doublingTree(w, 20); }, kDamaged},
    // A sector the drive could not read, zeroed by the dumping tool, must not
    // pass for an empty folder whose files are then all missing.
    {"root folder read as zeros", [](ImageWriter&) {}, kRootUnreadable.c_str()},
    {"folder read as zeros",
     [](ImageWriter& w) {
         subFolder(w);
         std::fill_n(w.bytes.begin() + 20 * kSector, kSector, '\0');
     },
     kSubUnreadable.c_str()},
    {"second sector of a folder read as zeros",
     [](ImageWriter& w) {
         w.setRoot(ImageWriter::kRoot, 2 * kSector);
         w.folder(ImageWriter::kRoot, {{"A;1", 21, 1}});
     },
     kRootUnreadable.c_str()},
    {"folder without its \".\" record",
     [](ImageWriter& w) {
         subFolder(w);
         w.bytes[20 * kSector + 33] = 'X';
     },
     kSubUnreadable.c_str()},
    {"folder without its \"..\" record",
     [](ImageWriter& w) {
         subFolder(w);
         w.bytes[20 * kSector + 34 + 33] = '\0';
     },
     kSubUnreadable.c_str()},
    {"folder inside another folder's data",
     [](ImageWriter& w) {
         w.setRoot(ImageWriter::kRoot, 2 * kSector);
         w.folder(ImageWriter::kRoot, {{"INNER", ImageWriter::kRoot + 1, kSector, kFolder}});
         w.folder(ImageWriter::kRoot + 1, {});
     },
     kDamaged},
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class DamagedImageTest : public testing::TestWithParam<Damage> {};

TEST_P(DamagedImageTest, FailsWithItsMessage) {
    ImageWriter writer(64);
    GetParam().apply(writer);
    test::TempDir dir;
    IsoImage iso;
    std::string error;
    EXPECT_FALSE(iso.open(saved(dir, writer), error));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedImageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                             std::string name = info.param.name;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// --- Hand-made images: what open still accepts ----------------------------------

TEST(IsoOpenTest, AcceptsTheSmallestDescriptorAndOddButHarmlessTrees) {
    const struct {
        const char* name;
        std::function<void(ImageWriter&)> apply;
        std::vector<std::string> listed;
    } cases[] = {
        {"file ending with the descriptor",
         [](ImageWriter& w) {
             w.bytes.resize(17 * kSector);
             w.setRoot(0, 0);
         },
         {}},
        {"empty root", [](ImageWriter& w) { w.setRoot(ImageWriter::kRoot, 0); }, {}},
        {"folders of length 0 on a walked sector",
         [](ImageWriter& w) {
             w.folder(ImageWriter::kRoot,
                      {{"NONE", ImageWriter::kRoot, 0, kFolder}, {"ZERO", 0, 0, kFolder}});
         },
         {"NONE", "ZERO"}},
        {"files sharing their data",
         [](ImageWriter& w) {
             w.folder(ImageWriter::kRoot, {{"A;1", 20, 100}, {"B;1", 20, 100}});
         },
         {"A", "B"}},
        {"zero byte at the end of a folder's last sector",
         [](ImageWriter& w) {
             w.setRoot(ImageWriter::kRoot, 1000);
             w.folder(ImageWriter::kRoot, {{"ONLY;1", 20, 1}});
         },
         {"ONLY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageWriter writer;
        c.apply(writer);
        test::TempDir dir;
        IsoImage iso;
        std::string error;
        ASSERT_TRUE(iso.open(saved(dir, writer), error)) << error;
        EXPECT_EQ(pathsOf(iso), c.listed);
    }
}

TEST(IsoOpenTest, ReadsRecordsThatRunFromOneSectorIntoTheNext) {
    // Mastering tools never do this, but a folder's data is one sequence of
    // records: the listing must not depend on how it is read in pieces.
    constexpr std::uint32_t kSectors = 40;
    ImageWriter writer(ImageWriter::kRoot + kSectors + 2);
    writer.setRoot(ImageWriter::kRoot, kSectors * kSector);
    writer.folder(ImageWriter::kRoot, {});
    std::vector<std::string> names;
    const std::size_t end = (ImageWriter::kRoot + kSectors) * kSector;
    for (std::size_t at = ImageWriter::kRoot * kSector + 68;;) {
        const std::string name = "F" + std::to_string(10000 + names.size());
        const Record record{name + ";1", ImageWriter::kRoot + kSectors, 1};
        if (at + ImageWriter::recordLength(record) > end) {
            break;
        }
        at += writer.record(at, record);
        names.push_back(name);
    }
    test::TempDir dir;
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(saved(dir, writer), error)) << error;
    EXPECT_EQ(pathsOf(iso), names);
}

TEST(IsoOpenTest, ReportsTheSystemReasonWhenTheFileCannotBeRead) {
    test::TempDir dir;
    IsoImage iso;
    std::string error;
    EXPECT_FALSE(iso.open(pathUtf8(dir / "missing.iso"), error));
    EXPECT_EQ(error, "The file cannot be read: No such file or directory");
    EXPECT_FALSE(iso.open(pathUtf8(dir.path()), error));
    EXPECT_EQ(error, "The file cannot be read: it is a folder, not a file");
}

TEST(IsoOpenTest, OpeningAgainReplacesEverything) {
    ImageWriter first;
    first.setVolume(std::string(" \tFIRST\0", 8));
    first.folder(ImageWriter::kRoot, {{"ONE;1", 20, 1}});
    ImageWriter second(40);
    second.setVolume("SECOND");
    second.folder(ImageWriter::kRoot, {{"TWO;1", 20, 1}});
    test::TempDir dir;
    test::writeFile(dir / "first.iso", first.bytes);
    test::writeFile(dir / "second.iso", second.bytes);

    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(pathUtf8(dir / "first.iso"), error)) << error;
    // Blanks go from both ends; a NUL byte is not a blank.
    EXPECT_EQ(iso.volume, std::string("FIRST\0", 6));
    ASSERT_TRUE(iso.open(pathUtf8(dir / "second.iso"), error)) << error;
    EXPECT_EQ(iso.volume, "SECOND");
    EXPECT_EQ(iso.size, 40 * kSector);
    ASSERT_EQ(iso.entries.size(), 1U);
    EXPECT_EQ(iso.entries[0].path, "TWO");

    EXPECT_FALSE(iso.open(pathUtf8(dir / "none.iso"), error));
    EXPECT_TRUE(iso.entries.empty());
    EXPECT_TRUE(iso.volume.empty());
}

// --- read and extract on damaged data ------------------------------------------

TEST(IsoReadTest, RefusesDataPastTheEndBeforeAllocatingIt) {
    const struct {
        const char* name;
        std::uint32_t sector;
        std::uint32_t size;
    } cases[] = {
        {"4 GiB claimed by a small file", 20, 0xFFFFFFFFU},
        {"one byte past the end", 31, kSector + 1},
        {"start past the end", 4000000000U, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageWriter writer;
        writer.folder(ImageWriter::kRoot, {{"SYSTEM.CNF;1", c.sector, c.size}});
        test::TempDir dir;
        IsoImage iso;
        std::string error;
        ASSERT_TRUE(iso.open(saved(dir, writer), error)) << error;
        std::string out;
        EXPECT_FALSE(iso.read(iso.entries.at(0), out, error));
        EXPECT_EQ(error, kEndsEarly);
        EXPECT_LT(out.capacity(), kMiB);

        EXPECT_FALSE(iso.extract(dir / "out", {}, error));
        EXPECT_EQ(error, kEndsEarly);
    }
}

TEST(IsoReadTest, ReadsAFileThatEndsWithTheImageAndAnEmptyOneAnywhere) {
    ImageWriter writer;
    writer.folder(ImageWriter::kRoot, {{"LAST;1", 31, kSector}, {"NOTHING;1", 0xFFFFFFEFU, 0}});
    writer.bytes.replace(31 * kSector, kSector, std::string(kSector, 'z'));
    test::TempDir dir;
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(saved(dir, writer), error)) << error;
    std::string out;
    ASSERT_TRUE(iso.read(iso.entries.at(0), out, error)) << error;
    EXPECT_EQ(out, std::string(kSector, 'z'));
    ASSERT_TRUE(iso.read(iso.entries.at(1), out, error)) << error;
    EXPECT_EQ(out, "");
}

// ROOT.BIN (3 bytes) and DIR/FILE.BIN (5 bytes).
ImageWriter rootAndFolderFile() {
    ImageWriter writer;
    writer.folder(ImageWriter::kRoot, {{"DIR", 19, kSector, kFolder}, {"ROOT.BIN;1", 21, 3}});
    writer.folder(19, {{"FILE.BIN;1", 20, 5}});
    return writer;
}

TEST(IsoExtractTest, ReportsTheFileThatCannotBeWritten) {
    test::TempDir dir;
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(saved(dir, rootAndFolderFile()), error)) << error;

    // A folder where the file must go: the file cannot be created.
    const fs::path blocked = dir / "blocked";
    test::writeFile(blocked / "DIR" / "FILE.BIN" / "KEPT", "in the way");
    EXPECT_FALSE(iso.extract(blocked, {}, error));
    EXPECT_EQ(error, "Cannot write " + pathUtf8(blocked / "DIR" / "FILE.BIN"));

    // A full disk: the file is created but the write fails.
    const test::SmallDisk full(65536);
    if (!full.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    full.fill();
    EXPECT_FALSE(iso.extract(full.path(), {}, error));
    EXPECT_EQ(error, "Cannot write " + pathUtf8(full.path() / "DIR" / "FILE.BIN") + ". Is the disk full?");
}

// Links that someone else planted in the destination are replaced, never written through.
TEST(IsoExtractTest, ReplacesLinksInsteadOfWritingThroughThem) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows runtime here makes no symbolic links";
#endif
    test::TempDir dir;
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(saved(dir, rootAndFolderFile()), error)) << error;

    const fs::path outside = dir / "outside";
    test::writeFile(outside / "victim", "precious");
    const fs::path destination = dir / "copy";
    fs::create_directories(destination);
    fs::create_symlink(outside / "victim", destination / "ROOT.BIN");
    fs::create_symlink(outside, destination / "DIR");

    ASSERT_TRUE(iso.extract(destination, {}, error)) << error;
    EXPECT_EQ(test::readFile(outside / "victim"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::is_symlink(destination / "ROOT.BIN"));
    EXPECT_FALSE(fs::is_symlink(destination / "DIR"));
    EXPECT_EQ(fs::file_size(destination / "ROOT.BIN"), 3u);
    EXPECT_EQ(fs::file_size(destination / "DIR" / "FILE.BIN"), 5u);

    // A hard link is no way through either.
    fs::remove(destination / "ROOT.BIN");
    fs::create_hard_link(outside / "victim", destination / "ROOT.BIN");
    ASSERT_TRUE(iso.extract(destination, {}, error)) << error;
    EXPECT_EQ(test::readFile(outside / "victim"), "precious");
}

// --- Images written by other projects -------------------------------------------

TEST(PeerImageTest, OpensEveryLibcdioImageWithoutHarm) {
    const std::optional<fs::path> peer = test::peerDir("libcdio-iso");
    if (!peer) {
        GTEST_SKIP() << "peer data libcdio-iso is absent";
    }
    test::TempDir out;
    const struct {
        const char* file;
        const char* message; // null: opens
        std::vector<std::string> someEntries;
    } cases[] = {
        {"copying.iso", nullptr, {"COPYING"}},
        {"copying-rr.iso", nullptr, {"COPY/COPYING", "TMP/COPYING", "ZERO"}},
        {"joliet.iso", nullptr, {"LIBCDIO/README.LIBCDIO", "LIBCDIO/TEST/ISOFS_M1.CUE"}},
        {"deep-directory.iso", nullptr, {"1/2/3", "RR_MOVED/8/8.TXT"}},
        {"test-udf1.iso", nullptr, {"COPYING", "README"}},
        // Its root folder starts with a zero byte, as a sector that was not read.
        {"bad-dir.iso", kRootUnreadable.c_str(), {}},
        {"malformed.iso", kDamaged, {}},
        {"malformed2.iso", kDamaged, {}},
        {"multi_extent_8k.iso", kMultiExtentMessage, {}},
        {"multi_extent_8k_emul_toc_padded.iso", kMultiExtentMessage, {}},
        {"multi_extent_8k_joliet.iso", kMultiExtentMessage, {}},
        {"udf102.iso", kNotIso, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        IsoImage iso;
        std::string error;
        const bool opened = iso.open(pathUtf8(*peer / c.file), error);
        if (c.message != nullptr) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(error, c.message);
            continue;
        }
        ASSERT_TRUE(opened) << error;
        EXPECT_EQ(iso.entries.empty(), c.someEntries.empty());
        for (const std::string& path : c.someEntries) {
            EXPECT_NE(iso.find(path), nullptr) << path;
        }
        for (const IsoEntry& entry : iso.entries) {
            std::string bytes;
            if (!entry.directory) {
                EXPECT_TRUE(iso.read(entry, bytes, error)) << entry.path << ": " << error;
            }
        }
        EXPECT_TRUE(iso.extract(out / c.file, {}, error)) << error;
    }
}

} // namespace
} // namespace vlm::launcher
