#include "launcher/foundation/paths.h"

namespace vlm::launcher {

std::filesystem::path utf8Path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string pathUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string displayPath(const std::filesystem::path& path) {
    return pathUtf8(std::filesystem::path(path).make_preferred());
}

} // namespace vlm::launcher
