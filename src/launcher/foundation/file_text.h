#pragma once
// Small file helpers: whole small files as bytes (markers, stamps, manifests,
// hash files), opening a file by path, and status queries in which a failed
// query counts as "no".

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vlm::launcher {

// The file's bytes; empty when it cannot be opened or read.
std::string readText(const std::filesystem::path& path);

bool isRegularFile(const std::filesystem::path& path);
bool pathExists(const std::filesystem::path& path);

// std::fopen for any path, also one that needs the system's wide spelling.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// The bytes of the regular files below `folder`; 0 when there is none.
std::uint64_t regularFileBytes(const std::filesystem::path& folder);

// Creates or truncates the file with `text`; false when that fails.
bool writeText(const std::filesystem::path& path, const std::string& text);

} // namespace vlm::launcher
