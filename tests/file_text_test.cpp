#include "launcher/foundation/file_text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

using vlm::test::TempDir;

TEST(FileText, ReadsWholeFilesAndNothingElse) {
    TempDir dir;
    const std::string bytes("a\0b\r\nc", 6);
    ASSERT_TRUE(writeText(dir / "file", bytes));
    EXPECT_EQ(readText(dir / "file"), bytes);
    EXPECT_EQ(readText(dir / "missing"), "");
    EXPECT_EQ(readText(dir.path()), ""); // a folder opens on Linux; only its read fails
    EXPECT_FALSE(writeText(dir / "no" / "folder", "x"));
}

} // namespace
} // namespace vlm::launcher
