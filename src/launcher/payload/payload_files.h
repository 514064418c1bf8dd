#pragma once
// One entry of the payload's trees copied into the workspace, each platform its
// own way: a link as a link, never walked into, and a file never written
// through whatever was planted in its place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace vlm::launcher::payload_files {

bool isLink(const std::filesystem::path& path);
bool copyLink(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);
// Which side of a copy failed: reading the payload's file or writing its copy.
enum class CopySide { Payload, Copy };

// Asked now and then during a long copy with the bytes of the file copied so
// far; false stops the copy with std::errc::operation_canceled.
using KeepCopying = std::function<bool(std::uint64_t)>;

// The file's bytes and mode, given `time`; `bytes` grows by its size. The
// payload's file is opened without following a link or waiting on a pipe, and
// must be a regular file.
bool copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::filesystem::file_time_type time, std::uint64_t& bytes, const KeepCopying& keepGoing,
                     std::error_code& error, CopySide& side);
// A folder of ours at `folder`: a link or file in its place is removed first,
// so nothing below it is written through a link.
bool makeOwnFolder(const std::filesystem::path& folder, std::error_code& error);
// Removes a file, a link (never what it leads to) or a whole tree, quietly.
void removeAll(const std::filesystem::path& path);
// The system's reason, with what to do where links may not be made.
std::string reasonText(const std::error_code& reason);

} // namespace vlm::launcher::payload_files
