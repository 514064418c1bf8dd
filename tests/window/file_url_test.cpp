// The file:// address of a folder: everything but a few safe characters is
// percent-encoded, byte by byte, and Windows paths get the slashes URLs want.

#include "launcher/window/file_url.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

TEST(FileUrl, EncodesEveryByteThatCouldChangeTheAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Users/you/Games", "file:///Users/you/Games"},
        {"/home/me/My Games", "file:///home/me/My%20Games"},
        // "#" would start a fragment and "%" an escape: both belong to the name.
        {"/tmp/a#b/100%", "file:///tmp/a%23b/100%25"},
        {"/tmp/q?x=1&y", "file:///tmp/q%3Fx%3D1%26y"},
        {"/keep-._~:/", "file:///keep-._~:/"},
        // Each byte of a UTF-8 character on its own, in upper-case hexadecimal.
        {"/home/J\xc3\xbcrgen/\xe6\xb8\xb8\xe6\x88\xb2", "file:///home/J%C3%BCrgen/%E6%B8%B8%E6%88%B2"},
        {"C:\\Games\\Ashen Crown", "file:///C:/Games/Ashen%20Crown"},
        {"\\\\server\\share", "file:////server/share"},
        {"relative", "file:///relative"},
        {"", "file:///"},
    };
    for (const auto& [path, url] : cases) {
        EXPECT_EQ(fileUrl(path), url) << path;
    }
}

} // namespace
} // namespace vlm::launcher
