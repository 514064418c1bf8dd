// A link planted in the disc copy's folder on Windows is replaced, never
// written through; where the system cannot remove it (Wine) the copy stops.
#include "launcher/disc/iso_image.h"
#include "launcher/foundation/paths.h"
#include "support/iso_writer.h"
#include "support/planted_link.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::iso::ImageWriter;
using test::iso::kFolder;
using test::iso::kSector;

// ROOT.BIN ("abc") and DIR/FILE.BIN ("hello").
std::string rootAndFolderFile() {
    ImageWriter image(24);
    image.folder(ImageWriter::kRoot, {{"DIR", 19, kSector, kFolder}, {"ROOT.BIN;1", 20, 3, 0}});
    image.folder(19, {{"FILE.BIN;1", 21, 5, 0}});
    image.bytes.replace(std::size_t{20} * kSector, 3, "abc");
    image.bytes.replace(std::size_t{21} * kSector, 5, "hello");
    return image.bytes;
}

TEST(WindowsExtraction, AFolderLinkInTheCopyIsReplacedNotWrittenThrough) {
    const test::TempDir dir;
    test::writeFile(dir / "disc.iso", rootAndFolderFile());
    IsoImage iso;
    std::string error;
    ASSERT_TRUE(iso.open(pathUtf8(dir / "disc.iso"), error)) << error;
    const fs::path outside = dir / "outside";
    test::writeFile(outside / "victim", "precious");
    const fs::path destination = dir / "copy";
    fs::create_directories(destination);
    const test::HostLinkRemover remover{destination / "DIR"};
    if (!test::plantFolderLink("../outside", destination / "DIR")) {
        GTEST_SKIP() << "Windows lets only Developer Mode or an administrator make symbolic links";
    }

    const bool extracted = iso.extract(destination, {}, error);
    EXPECT_EQ(test::readFile(outside / "victim"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    if (test::underWine()) {
        EXPECT_FALSE(extracted);
        EXPECT_EQ(error, "Cannot write " + displayPath(destination / "DIR"));
        return;
    }
    ASSERT_TRUE(extracted) << error;
    EXPECT_FALSE(test::isLink(destination / "DIR"));
    EXPECT_EQ(test::readFile(destination / "DIR" / "FILE.BIN"), "hello");
    EXPECT_EQ(test::readFile(destination / "ROOT.BIN"), "abc");
}

} // namespace
} // namespace vlm::launcher
