#include "launcher/foundation/windows_error.h"

#ifdef _WIN32

#include "launcher/foundation/paths.h"

#include <windows.h>

namespace vlm::launcher {

namespace {

class WindowsCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int code) const override {
        return windowsErrorText(static_cast<unsigned long>(code));
    }
};

const WindowsCategory kWindowsCategory;

} // namespace

std::string windowsErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ')) {
        words.pop_back();
    }
    return words.empty() ? "Windows error " + std::to_string(code) : pathUtf8(std::filesystem::path(words));
}

std::error_code windowsError(unsigned long code) {
    return {static_cast<int>(code), kWindowsCategory};
}

} // namespace vlm::launcher

#endif
