#pragma once
// What reading the settings file and editing it in place share, so that an
// edit changes exactly the lines the game reads.

#include "ui/settings.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vlm::ui::settings_detail {

// One line of the file (without its line feed) as the game reads it.
struct FileLine {
    enum class Kind : std::uint8_t { Ignored, Section, Entry };
    Kind kind = Kind::Ignored;
    std::string_view name; // the section's or the key's, trimmed
    std::string_view value;
    // Where the trimmed value stands in the line; for an empty value, just after
    // the blanks that follow the "=".
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

FileLine readFileLine(std::string_view line);

std::optional<bool> parseBool(std::string_view value);
// The whole value as a C number, clamped into [low, high]; empty when it does
// not parse or is NaN.
std::optional<double> parseNumber(std::string_view value, double low, double high);

template <typename T, std::size_t N>
std::optional<T> parseNamed(std::string_view value, const std::array<Named<T>, N>& names) {
    for (const Named<T>& entry : names) {
        if (value == entry.name) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// A value outside the table is written as its first name.
template <typename T, std::size_t N>
const char* nameOf(T value, const std::array<Named<T>, N>& names) {
    for (const Named<T>& entry : names) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return names.front().name;
}

} // namespace vlm::ui::settings_detail
