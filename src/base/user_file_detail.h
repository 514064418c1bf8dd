#pragma once
// What the platforms' halves of user_file share, and what each of them provides.

#include "base/user_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vlm::base::user_file_detail {

std::string tooLarge(std::uintmax_t limit);
// Beside `target`, a name no other save of this or another process picks.
std::filesystem::path temporaryBeside(const std::filesystem::path& target);
void makeFolderOf(const std::filesystem::path& target);
// Removes what saves killed between making their temporary and renaming it
// left beside `target`: files of temporaryBeside's names only, and only old
// ones, since a fresh one may be another save's under way.
void removeStaleTemporaries(const std::filesystem::path& target);

// One version of a file: writing it in place or renaming another file over it
// changes the stamp. A missing file has the stamp of nothing.
struct FileStamp {
    bool present = false;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;

    bool operator==(const FileStamp&) const = default;
};

// readRegularFile that also says which version of the file it read.
UserFileRead readStamped(const std::filesystem::path& path, std::uintmax_t limit, std::string& text,
                         FileStamp& stamp, std::string& reason);

enum class Replaced : std::uint8_t { Yes, Changed, Failed };

// replaceUserFile that, with an `expected` stamp, renames only while the file
// is still that version: Changed (and nothing replaced) once another program
// wrote it. `beforeRename` runs after the new text is on the disk.
Replaced replaceIfUnchanged(const std::filesystem::path& path, std::string_view text,
                            const FileStamp* expected, const std::function<void()>& beforeRename,
                            std::string& reason);

} // namespace vlm::base::user_file_detail
