#include "launcher/foundation/text_format.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

TEST(TextFormat, ThousandsGroupsFromTheRight) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(thousands(count), text) << count;
    }
}

TEST(TextFormat, GigabytesAreDecimalWithTwoPlaces) {
    EXPECT_EQ(gigabytes(0), "0.00 GB");
    EXPECT_EQ(gigabytesOf(1230000000, 4560000000), "1.23 GB of 4.56 GB");
}

TEST(ShortLine, LongLinesAreCutToNinetySix) {
    const std::string dots = "...";
    const std::string e = "\xc3\xa9"; // two bytes, one character
    std::string manyE;
    for (int i = 0; i < 100; ++i) {
        manyE += e;
    }
    const std::pair<std::string, std::string> cases[] = {
        {std::string(96, 'x'), std::string(96, 'x')},
        {std::string(97, 'x'), std::string(93, 'x') + dots},
        {std::string(120, 'x'), std::string(93, 'x') + dots},
        {manyE.substr(0, 96 * e.size()), manyE.substr(0, 96 * e.size())},
        {manyE, manyE.substr(0, 93 * e.size()) + dots},
        {"", ""},
    };
    for (const auto& [line, shown] : cases) {
        EXPECT_EQ(shortLine(line), shown) << line;
    }
}

} // namespace
} // namespace vlm::launcher
