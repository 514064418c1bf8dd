#pragma once
// Whole small files as bytes: markers, stamps, manifests and hash files.

#include <filesystem>
#include <string>

namespace vlm::launcher {

// The file's bytes; empty when it cannot be opened or read.
std::string readText(const std::filesystem::path& path);

// Creates or truncates the file with `text`; false when that fails.
bool writeText(const std::filesystem::path& path, const std::string& text);

} // namespace vlm::launcher
