#pragma once
// Number formats shown to the user: counts with "," between groups of three
// digits, and sizes in decimal gigabytes.

#include <cstdint>
#include <string>

namespace vlm::launcher {

// 1234567 -> "1,234,567".
std::string thousands(std::uint64_t count);

// "%.2f GB" of bytes / 1e9.
std::string gigabytes(std::uint64_t bytes);

// "1.23 GB of 4.56 GB".
std::string gigabytesOf(std::uint64_t done, std::uint64_t total);

} // namespace vlm::launcher
