#pragma once
// Switches the whole process, C and C++ locales, to one that writes "," as the
// decimal mark, as on a German desktop, and back to "C" afterwards. When none
// is installed, one is built with localedef into a temporary folder.

#include "support/scoped_variable.h"
#include "support/test_support.h"

#include <optional>

namespace vlm::test {

class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Whether the C library's numbers now use the comma; tests skip when not.
    bool active() const;

private:
    TempDir generated;
    std::optional<ScopedVariable> localePath;
};

} // namespace vlm::test
