#pragma once
// Conversions between UTF-8 text and file-system paths. Every path that becomes
// text (messages, command lines, files, the UI) goes through these.

#include <filesystem>
#include <string>
#include <string_view>

namespace vlm::launcher {

std::filesystem::path utf8Path(std::string_view text);
std::string pathUtf8(const std::filesystem::path& path);
// For messages: UTF-8 with the platform's own separator throughout, where a
// path joined from disc names would mix "\\" and "/" on Windows; shown as
// base::shownName shows a name.
std::string displayPath(const std::filesystem::path& path);

// "The <what> P holds a line break, which the build tools cannot take in a
// path." for a path CMake or Ninja would misread ("#", "\"", ";", a line
// break); "" for one they take.
std::string toolPathProblem(std::string_view what, const std::filesystem::path& path);
// What follows that problem for a disc image.
inline constexpr const char* kRenameTheDisc = "Rename it or move it to another folder.";

} // namespace vlm::launcher
