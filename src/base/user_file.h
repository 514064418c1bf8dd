#pragma once
// The small text files a user keeps between runs (launcher.ini, the game's
// settings.ini): read only when they are regular files of a sane size, opened
// without waiting on a pipe or a device, and replaced as a whole so that a
// crash, a full disk or a link planted beside them never leaves a cut file or
// writes somewhere else. A user's own link to such a file keeps working: the
// file it leads to is the one replaced.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vlm::base {

// Larger than any settings file could honestly be.
inline constexpr std::uintmax_t kUserFileLimit = 1 << 20;

enum class UserFileRead : std::uint8_t { Read, Missing, Failed };

// The file's bytes when it is a regular file (links followed) of at most
// `limit` bytes, opened without waiting on a pipe or a device. Missing: nothing
// is there. Failed: something is, and `reason` says why it was not read ("it
// is a named pipe, not a file").
UserFileRead readRegularFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& text,
                             std::string& reason);
// readRegularFile with the limit of a user's small file, kUserFileLimit.
UserFileRead readUserFile(const std::filesystem::path& path, std::string& text, std::string& reason);

// Writes `text` to a new file of a unique name beside the file `path` leads to,
// flushes it to the disk and renames it over that file. False with the reason
// (nothing left behind) when it cannot; the old file is then untouched.
bool replaceUserFile(const std::filesystem::path& path, std::string_view text, std::string& reason);

enum class UserFileSave : std::uint8_t { Saved, Unreadable, Unwritten };

// Reads the file again, asks `edit` for the new text (given the current text,
// or nothing for a missing file) and replaces the file with it. A file that is
// there but cannot be read is never replaced: Unreadable, with the reason.
// When another program writes the file before the new text is in place, it is
// read and edited again, so that write is kept. `beforeRename` runs just before
// that check: tests write there as the game would.
UserFileSave rewriteUserFile(const std::filesystem::path& path,
                             const std::function<std::string(const std::optional<std::string>&)>& edit,
                             std::string& reason, const std::function<void()>& beforeRename = {});

// What the user is told about a save: "" when it was saved, "Cannot read P:
// R; <notSaved>." for a file that could not be read, else "Cannot save P: R.".
std::string userFileProblem(UserFileSave outcome, const std::filesystem::path& path,
                            const std::string& reason, std::string_view notSaved);

#ifndef _WIN32
// What a file that is not a regular file is, as a reason: "it is a named pipe, not a file".
std::string notAFileReason(unsigned mode);
#endif

} // namespace vlm::base
