#include "base/text.h"

#include "base/user_file.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(_WIN32) || !defined(__APPLE__)
#include <locale.h>
#else
#include <xlocale.h>
#endif

namespace vlm::base {

namespace {

#if defined(_WIN32)
using CLocale = _locale_t;
CLocale cLocale() {
    static const CLocale locale = _create_locale(LC_ALL, "C");
    return locale;
}
#else
using CLocale = locale_t;
CLocale cLocale() {
    static const CLocale locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}
#endif

} // namespace

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string withoutLineBreaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return upperAscii(c); });
    return upper;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::string text;
    std::string ignored;
    if (readRegularFile(path, std::numeric_limits<std::uintmax_t>::max(), text, ignored) !=
        UserFileRead::Read) {
        return std::nullopt;
    }
    return text;
}

// One reader on every platform, of the forms glibc's strtod takes in the "C"
// locale: decimals, hexadecimal ("0x1.8p3"), "inf", "infinity" and "nan(...)"
// in any case, each with a sign. The C runtimes differ (msvcrt reads no
// hexadecimal, "inf" or "nan"); std::from_chars does not.
double strtodInC(const char* text, char** end) {
    return strtodInC(text, text + std::strlen(text), end);
}

double strtodInC(const char* text, const char* last, char** end) {
    const char* at = text;
    while (at < last && (*at == ' ' || (*at >= '\t' && *at <= '\r'))) {
        ++at;
    }
    const bool negative = at < last && *at == '-';
    if (at < last && (*at == '-' || *at == '+')) {
        ++at;
    }
    *end = const_cast<char*>(text);
    if (at < last && (*at == '-' || *at == '+')) {
        return 0.0;
    }
    const bool hex = last - at >= 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X');
    double value = 0.0;
    std::from_chars_result read =
        hex ? std::from_chars(at + 2, last, value, std::chars_format::hex) : std::from_chars(at, last, value);
    if (hex && read.ec == std::errc::invalid_argument) {
        // "0x" with no digits after it is the number 0 followed by an "x".
        read = std::from_chars(at, at + 1, value);
    }
    if (read.ec == std::errc::invalid_argument) {
        return 0.0;
    }
    if (read.ec == std::errc::result_out_of_range) {
        // Too large becomes infinity, too small zero, as strtod rounds them.
        const std::string_view number(at, static_cast<std::size_t>(read.ptr - at));
        const std::size_t mark = number.find_first_of(hex ? "pP" : "eE");
        const bool shrinks =
            mark != std::string_view::npos && mark + 1 < number.size() && number[mark + 1] == '-';
        value = shrinks ? 0.0 : std::numeric_limits<double>::infinity();
    }
    *end = const_cast<char*>(read.ptr);
    return negative ? -value : value;
}

unsigned long hexInC(const char* text) {
#if defined(_WIN32)
    return _strtoul_l(text, nullptr, 16, cLocale());
#else
    return strtoul_l(text, nullptr, 16, cLocale());
#endif
}

std::string shownName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"') {
            out += "\\\"";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string shownPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return shownName(std::string(text.begin(), text.end()));
}

} // namespace vlm::base
