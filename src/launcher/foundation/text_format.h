#pragma once
// Texts shown to the user: counts with "," between groups of three digits,
// sizes in decimal gigabytes, output lines cut to fit one row, and names as
// messages show them.

#include "ui/text.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vlm::launcher {

// 1234567 -> "1,234,567".
std::string thousands(std::uint64_t count);

// "%.2f GB" of bytes / 1e9.
std::string gigabytes(std::uint64_t bytes);

// "1.23 GB of 4.56 GB".
std::string gigabytesOf(std::uint64_t done, std::uint64_t total);

// A tool's or an installer's output line as one row shows it: longer than 96
// characters (UTF-8 code points), it becomes its first 93 followed by "...".
// A cut never splits a character.
std::string shortLine(std::string_view line);

// Names as messages show them, from the kit below: the game's messages show them so too.
using ui::shownName;
using ui::shownPath;

} // namespace vlm::launcher
