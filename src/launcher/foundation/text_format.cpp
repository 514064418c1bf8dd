#include "launcher/foundation/text_format.h"

#include <cstdio>

namespace vlm::launcher {

std::string thousands(std::uint64_t count) {
    std::string digits = std::to_string(count);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

std::string gigabytes(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

std::string gigabytesOf(std::uint64_t done, std::uint64_t total) {
    return gigabytes(done) + " of " + gigabytes(total);
}

std::string shortLine(std::string_view line) {
    constexpr std::size_t kLongest = 96;
    constexpr std::size_t kKept = 93;
    std::size_t characters = 0;
    std::size_t cut = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Count UTF-8 lead bytes, so a cut never splits a character.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
            if (characters == kKept) {
                cut = i;
            }
            ++characters;
        }
    }
    if (characters <= kLongest) {
        return std::string(line);
    }
    return std::string(line.substr(0, cut)) + "...";
}

} // namespace vlm::launcher
