#include "launcher/foundation/paths.h"

#include "base/text.h"

namespace vlm::launcher {

std::filesystem::path utf8Path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string pathUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string displayPath(const std::filesystem::path& path) {
    return base::shownPath(std::filesystem::path(path).make_preferred());
}

std::string toolPathProblem(std::string_view what, const std::filesystem::path& path) {
    // CMake takes "#", "\"" and ";" in a path for a comment, a quote and a list
    // separator, and Ninja's files end a path at a line break.
    const std::string text = pathUtf8(path);
    const std::size_t found = text.find_first_of("#\";\n\r");
    if (found == std::string::npos) {
        return {};
    }
    const char c = text[found];
    const std::string character = c == '\n' || c == '\r' ? std::string("a line break")
                                                         : "\"" + base::shownName(std::string(1, c)) + "\"";
    return "The " + std::string(what) + " " + base::shownName(text) + " holds " + character +
           ", which the build tools cannot take in a path.";
}

} // namespace vlm::launcher
