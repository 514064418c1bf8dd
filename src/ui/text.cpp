#include "ui/text.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>

#if defined(_WIN32) || !defined(__APPLE__)
#include <locale.h>
#else
#include <xlocale.h>
#endif

namespace vlm::ui {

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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    char block[4096];
    // istream::read turns a failing read into badbit, where reading through
    // stream iterators would throw.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

double strtodInC(const char* text, char** end) {
#if defined(_WIN32)
    return _strtod_l(text, end, cLocale());
#else
    return strtod_l(text, end, cLocale());
#endif
}

unsigned long hexInC(const char* text) {
#if defined(_WIN32)
    return _strtoul_l(text, nullptr, 16, cLocale());
#else
    return strtoul_l(text, nullptr, 16, cLocale());
#endif
}

} // namespace vlm::ui
