#pragma once
// What the platforms' halves of user_file share: names and texts, not system calls.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vlm::ui::user_file_detail {

std::string utf8Of(const std::filesystem::path& path);
std::string tooLarge(std::uintmax_t limit);
// Beside `target`, a name no other save of this or another process picks.
std::filesystem::path temporaryBeside(const std::filesystem::path& target);
void makeFolderOf(const std::filesystem::path& target);
// Removes what saves killed between making their temporary and renaming it
// left beside `target`: files of temporaryBeside's names only, and only old
// ones, since a fresh one may be another save's under way.
void removeStaleTemporaries(const std::filesystem::path& target);

} // namespace vlm::ui::user_file_detail
