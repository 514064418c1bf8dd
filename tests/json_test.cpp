/*
 * Pins down what parseJson accepts, the JsonValue tree it builds and the error text it gives,
 * including where it is more lenient than strict JSON. Most tests feed literal text through
 * parsed(), which reports a failed parse, and then read the tree by kind, field or operator[]. The
 * failure table and the last test call parseJson directly because they need its return value and
 * error. The last test runs a directory of conformance files and compares the invalid ones that
 * were accepted with a fixed list, so a change in leniency in either direction shows up there.
 */
#include "launcher/foundation/json.h"
#include "support/comma_locale.h"
#include "support/test_support.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace vlm::launcher {
namespace {

using Kind = JsonValue::Kind;

// A count of zero or less gives an empty string.
std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// A failed parse is recorded with EXPECT_TRUE, since gtest's ASSERT macros cannot be used in a
// function that returns a value. The calling test therefore carries on with whatever value holds,
// so callers check sizes or use at() before relying on elements.
JsonValue parsed(const std::string& text) {
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(text, value, error)) << text << ": " << error;
    return value;
}

TEST(Json, FailuresNameTheMessageAndOffset) {
    // Inputs are std::string so that one can carry a null byte: "1\0002" is the octal escape \000
    // followed by '2', three bytes in all. Offsets are zero-based byte positions. In the deep
    // object case each {"k": is 5 bytes, so the 66th brace sits at 65 * 5 = 325.
    const std::pair<std::string, const char*> cases[] = {
        {"", "unexpected end at offset 0"},
        {"   ", "unexpected end at offset 3"},
        {"[", "unexpected end at offset 1"},
        {"[1,", "unexpected end at offset 3"},
        {"[1,]", "unexpected character at offset 3"},
        {"-", "unexpected character at offset 0"},
        {"\xC2\xA0"
         "1",
         "unexpected character at offset 0"}, // no-break space is not whitespace
        {"tru", "unexpected text at offset 0"},
        {"[nul]", "unexpected text at offset 1"},
        {"true x", "trailing text at offset 5"},
        {std::string("1\0002", 3), "trailing text at offset 1"}, // a null byte ends a number
        {"0x", "trailing text at offset 1"},
        {"{} {}", "trailing text at offset 3"},
        {"{1:2}", "expected a string at offset 1"},
        {"{", "expected a string at offset 1"},
        {"{\"a\":1,}", "expected a string at offset 7"},
        {"\"abc", "unterminated string at offset 4"},
        {"\"ab\\", "unterminated string at offset 4"},
        {"\"\\u12\"", "bad escape at offset 3"},
        {"{\"a\" 1}", "expected ':' at offset 6"},
        {"{\"a\"", "expected ':' at offset 4"},
        {"{\"a\":1 \"b\":2}", "expected ',' or '}' at offset 7"},
        {"{\"a\":1", "expected ',' or '}' at offset 6"},
        {"[1 2]", "expected ',' or ']' at offset 3"},
        {"[1", "expected ',' or ']' at offset 2"},
        {repeated("[", 66), "nesting too deep at offset 65"},
        {repeated("{\"k\":", 66), "nesting too deep at offset 325"},
        {repeated("[", 65) + "{}" + repeated("]", 65), "nesting too deep at offset 65"},
    };
    for (const auto& [text, message] : cases) {
        JsonValue value;
        std::string error;
        EXPECT_FALSE(parseJson(text, value, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

TEST(Json, SixtyFiveNestedContainersAreAccepted) {
    // This is the deepest nesting allowed; the failure table shows that a 66th container is
    // refused, whether it is an array or an object.
    const JsonValue value = parsed(repeated("[", 65) + repeated("]", 65));
    const JsonValue* inner = &value;
    // The root counts as level 1 and each step into a first item adds one, so the empty innermost
    // array is reached at 65.
    int depth = 1;
    while (!inner->items.empty()) {
        inner = &inner->items.front();
        ++depth;
    }
    EXPECT_EQ(depth, 65);
    EXPECT_EQ(inner->kind, Kind::Array);
}

TEST(Json, ReadsEveryKindIntoItsOwnField) {
    // The text is wrapped in vertical tab, form feed and other whitespace to show that it is
    // skipped on both sides of the root value.
    const JsonValue root = parsed(
        "\v\f {\"list\": [true, false, null, -2.5e1, \"s\", {}], \"empty\": [], \"text\": \"x\"} \r\n\t");
    ASSERT_EQ(root.kind, Kind::Object);
    const std::vector<JsonValue>& list = root["list"].items;
    // Stops the test here on a wrong size, because the indexing below would otherwise run past the
    // end.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].kind, Kind::Bool);
    EXPECT_TRUE(list[0].boolean);
    EXPECT_EQ(list[1].kind, Kind::Bool);
    EXPECT_FALSE(list[1].boolean);
    EXPECT_EQ(list[2].kind, Kind::Null);
    EXPECT_EQ(list[3].kind, Kind::Number);
    EXPECT_EQ(list[3].number, -25.0);
    // Fields that do not belong to a value's kind stay at their defaults: a number leaves text
    // empty, and a string leaves number at 0.
    EXPECT_TRUE(list[3].text.empty());
    EXPECT_EQ(list[4].kind, Kind::String);
    EXPECT_EQ(list[4].text, "s");
    EXPECT_EQ(list[4].number, 0.0);
    EXPECT_EQ(list[5].kind, Kind::Object);
    EXPECT_TRUE(list[5].members.empty());
    EXPECT_EQ(root["empty"].kind, Kind::Array);
    EXPECT_TRUE(root["empty"].items.empty());
    EXPECT_EQ(root["text"].text, "x");
}

// Escapes become UTF-8, with boundary values on both sides of each length change: 007f takes one
// byte, 0080 and 07FF two, 0800 and ffff three. For example, 00e9 splits into the bits 00011 and
// 101001, giving C3 A9.
TEST(Json, StringEscapesDecodeToBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20ac")", "\xE2\x82\xAC"},
        {R"("\u0041\u007f\u0080\u07FF\u0800\uffff")", "A\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {R"("\u0000")", std::string(1, '\0')},
        // Each half of a surrogate pair is encoded on its own.
        {R"("\ud83d\ude00")", "\xED\xA0\xBD\xED\xB8\x80"},
        {R"("\q\"\\\/")", "q\"\\/"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        // Raw control characters and bytes that are not UTF-8 pass unchanged.
        {"\"\t\x01\xFF\"", "\t\x01\xFF"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(parsed(text).text, bytes) << text;
    }
}

TEST(Json, NumbersAreWhateverStrtodReads) {
    const std::pair<const char*, double> cases[] = {
        {"0", 0.0},     {"-0.25e2", -25.0}, {"1E3", 1000.0},    {"+1", 1.0},     {".5", 0.5},
        {"0x10", 16.0}, {"012", 12.0},      {"-0X1.8p1", -3.0}, {"1e-400", 0.0},
    };
    for (const auto& [text, number] : cases) {
        const JsonValue value = parsed(text);
        EXPECT_EQ(value.kind, Kind::Number) << text;
        EXPECT_EQ(value.number, number) << text;
    }
    EXPECT_TRUE(std::isinf(parsed("-Infinity").number));
    EXPECT_TRUE(std::isinf(parsed("1e400").number));
    EXPECT_TRUE(std::isinf(parsed("-INF").number));
    // NaN compares unequal even to itself, so it needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(parsed("[NaN]").items.at(0).number));
}

TEST(Json, MembersAreOrderedByKeyBytes) {
    const JsonValue root = parsed(R"({"b":1,"a":2,"B":3})");
    std::vector<std::string> keys;
    for (const auto& [key, member] : root.members) {
        keys.push_back(key);
    }
    // Source order is lost: 'B' (0x42) sorts before 'a' (0x61).
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b"}));
}

// A later duplicate replaces the earlier value outright instead of merging with it: "o" ends with
// only y, "l" with only 3, and "n" changes from string to number with no text left behind.
TEST(Json, RepeatedKeyKeepsOnlyTheLaterValue) {
    const JsonValue root = parsed(R"({"o":{"x":1},"l":[1,2],"o":{"y":2},"l":[3],"n":"s","n":4})");
    EXPECT_EQ(root["o"].members.size(), 1u);
    EXPECT_EQ(root["o"]["y"].number, 2.0);
    ASSERT_EQ(root["l"].items.size(), 1u);
    EXPECT_EQ(root["l"].items[0].number, 3.0);
    EXPECT_EQ(root["n"].kind, Kind::Number);
    EXPECT_TRUE(root["n"].text.empty());
}

TEST(Json, MissingMembersAreNull) {
    const JsonValue root = parsed(R"({"a":{"b":"c"},"n":5})");
    EXPECT_EQ(root["a"]["b"].text, "c");
    // The lookups cover an absent key, a chain through an absent member, and indexing a number and
    // a string. The pointers are read after the lookups have finished, so operator[] must return a
    // reference that outlives the call.
    for (const JsonValue* missing :
         {&root["x"], &root["a"]["x"]["y"], &root["n"]["b"], &root["a"]["b"]["c"]}) {
        EXPECT_EQ(missing->kind, Kind::Null);
        EXPECT_TRUE(missing->text.empty());
        EXPECT_EQ(missing->number, 0.0);
    }
}

TEST(Json, ParseResetsTheValueAndKeepsErrorOnSuccess) {
    JsonValue value;
    std::string error = "earlier";
    ASSERT_TRUE(parseJson(R"({"a":[1,2]})", value, error));
    // Reuses the same value to show that members from the first parse do not survive. The error
    // string is untouched on success, so callers must go by the return value and not by whether
    // error is empty.
    ASSERT_TRUE(parseJson("7", value, error));
    EXPECT_EQ(value.kind, Kind::Number);
    EXPECT_TRUE(value.members.empty());
    EXPECT_EQ(error, "earlier");
}

TEST(Json, NumbersIgnoreTheProcessLocale) {
    // A named local keeps the object alive until the test ends, so the parse below runs while it
    // exists. Under a decimal comma plain strtod would stop at the point and read 4.25 as 4.
    const test::CommaLocale locale;
    if (!locale.active()) {
        GTEST_SKIP()
            << "no locale with a decimal comma: de_DE.UTF-8 is not installed and localedef made none";
    }
    const JsonValue root = parsed(R"({"size": 4.25, "list": [0.5, 1e-1]})");
    EXPECT_EQ(root["size"].number, 4.25);
    EXPECT_EQ(root["list"].items.at(0).number, 0.5);
    EXPECT_EQ(root["list"].items.at(1).number, 0.1);
}

// The JSONTestSuite's invalid cases that this reader accepts, by reason.
const std::set<std::string> kAcceptedInvalid = {
    // Numbers are whatever strtod reads.
    "n_number_+1.json",
    "n_number_+Inf.json",
    "n_number_-01.json",
    "n_number_-2..json",
    "n_number_-NaN.json",
    "n_number_.2e-3.json",
    "n_number_0.e1.json",
    "n_number_2.e+3.json",
    "n_number_2.e-3.json",
    "n_number_2.e3.json",
    "n_number_Inf.json",
    "n_number_NaN.json",
    "n_number_hex_1_digit.json",
    "n_number_hex_2_digits.json",
    "n_number_infinity.json",
    "n_number_minus_infinity.json",
    "n_number_neg_int_starting_with_zero.json",
    "n_number_neg_real_without_int_part.json",
    "n_number_real_without_fractional_part.json",
    "n_number_starting_with_dot.json",
    "n_number_with_leading_zero.json",
    // Raw control characters inside strings are kept.
    "n_string_unescaped_ctrl_char.json",
    "n_string_unescaped_newline.json",
    "n_string_unescaped_tab.json",
    // Any other escaped byte stands for itself (also a null, a tab or a non-ASCII byte).
    "n_string_backslash_00.json",
    "n_string_escape_x.json",
    "n_string_escaped_ctrl_char_tab.json",
    "n_string_escaped_emoji.json",
    "n_string_invalid_backslash_esc.json",
    "n_string_invalid_utf8_after_escape.json",
    "n_string_unicode_CapitalU.json",
    // The four bytes after \u are read as strtoul reads them, non-digits giving 0.
    "n_string_invalid_unicode_escape.json",
    // Surrogates are not paired or validated.
    "n_string_incomplete_surrogate_escape_invalid.json",
    // Whitespace is the C library's, which includes the form feed.
    "n_structure_whitespace_formfeed.json",
};

TEST(Json, ConformsToTheTestSuiteWithItsDocumentedLeniency) {
    const auto suite = test::peerDir("json-test-suite");
    if (!suite) {
        GTEST_SKIP() << "../shared/peer/json-test-suite is absent";
    }
    std::set<std::string> rejectedValid;
    std::set<std::string> acceptedInvalid;
    std::size_t files = 0;
    std::error_code ignored;
    // With the error_code overload, a directory that cannot be opened gives an empty loop instead
    // of an exception; the file count check below then fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(*suite / "test_parsing", ignored)) {
        const std::string name = entry.path().filename().string();
        JsonValue value;
        std::string error;
        const bool accepted = parseJson(test::readFile(entry.path()), value, error);
        ++files;
        // Files named y_ must parse and files named n_ must not. Files with other prefixes are
        // still parsed and counted, but either result is allowed.
        if (name.starts_with("y_") && !accepted) {
            rejectedValid.insert(name + ": " + error);
        } else if (name.starts_with("n_") && accepted) {
            acceptedInvalid.insert(name);
        }
    }
    EXPECT_GT(files, 300u);
    EXPECT_TRUE(rejectedValid.empty()) << testing::PrintToString(rejectedValid);
    // Set equality works both ways: a newly accepted invalid file fails the test, and so does a
    // listed file that is now rejected or absent.
    EXPECT_EQ(acceptedInvalid, kAcceptedInvalid);
}

} // namespace
} // namespace vlm::launcher
