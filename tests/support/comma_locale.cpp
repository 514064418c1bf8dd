#include "support/comma_locale.h"

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace vlm::test {

namespace {

// The C and the C++ locale of the whole process, when `name` is a comma locale.
bool useEverywhere(const char* name) {
    if (std::setlocale(LC_ALL, name) == nullptr) {
        return false;
    }
    try {
        std::locale::global(std::locale(name));
    } catch (const std::runtime_error&) {
        return false;
    }
    return std::localeconv()->decimal_point == std::string(",");
}

} // namespace

CommaLocale::CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (useEverywhere(name)) {
            return;
        }
    }
    localePath.emplace("LOCPATH", generated.path().string());
    runProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", (generated / "de_DE.UTF-8").string()});
    if (useEverywhere("de_DE.UTF-8")) {
        return;
    }
    // Without the German sources: a locale that defines only the numbers, for the C library.
    writeFile(generated / "comma.def",
              "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    runProgram({"localedef", "-c", "-i", (generated / "comma.def").string(), "-f", "UTF-8",
                (generated / "xx_XX.UTF-8").string()});
    std::setlocale(LC_NUMERIC, "xx_XX.UTF-8");
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
}

bool CommaLocale::active() const {
    return std::localeconv()->decimal_point == std::string(",");
}

} // namespace vlm::test

// glibc 2.36 leaks its copy of LOCPATH each time it loads a locale from there.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}
