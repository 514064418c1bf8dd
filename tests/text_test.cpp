#include "base/text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace vlm::base {
namespace {

// A name in a message never breaks its line or ends its quotes; what prints
// as it is stays.
TEST(ShownName, ControlCharactersAndQuotesAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/games", "/home/ann/games"},
        {"line\nbreak", "line\\nbreak"},
        {"tab\there\r", "tab\\there\\r"},
        {"say\"cheese\"", "say\\\"cheese\\\""},
        {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
        {"esc\x1b[31m del\x7f", "esc\\x1b[31m del\\x7f"},
        {"C:\\Velmora\\caf\xc3\xa9", "C:\\Velmora\\caf\xc3\xa9"},
        {"", ""},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(shownName(name), shown) << name;
    }
    EXPECT_EQ(shownPath(std::filesystem::path(u8"a\nb")), "a\\nb");
}

} // namespace
} // namespace vlm::base
