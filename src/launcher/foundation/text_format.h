#pragma once
// Texts shown to the user: counts with "," between groups of three digits,
// sizes in decimal gigabytes and output lines cut to fit one row.

#include <cstdint>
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

} // namespace vlm::launcher
