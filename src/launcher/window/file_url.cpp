#include "launcher/window/file_url.h"

#include <cstdio>

namespace vlm::launcher {
namespace {

bool keptAsIs(unsigned char c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    return letter || digit || std::string_view("-._~/:").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

std::string fileUrl(std::string_view path) {
    std::string url = "file://";
    if (path.empty() || (path.front() != '/' && path.front() != '\\')) {
        url += '/';
    }
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            url += '/';
        } else if (keptAsIs(byte)) {
            url += c;
        } else {
            char encoded[4];
            std::snprintf(encoded, sizeof encoded, "%%%02X", byte);
            url += encoded;
        }
    }
    return url;
}

} // namespace vlm::launcher
