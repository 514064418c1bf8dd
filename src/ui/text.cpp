#include "ui/text.h"

#include <clocale>
#include <cstdlib>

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
