#pragma once
// The folders the unpack writes into and the payload's entries copied into
// them, each platform its own way. On POSIX systems every name below the
// workspace is reached relative to an open folder, so a folder swapped for a
// link meanwhile leads nothing elsewhere; on Windows each name is looked at
// before it is used. Either way a link in our place is removed, never followed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include "launcher/foundation/folder_handle.h"
#endif

namespace vlm::launcher::payload_files {

bool isLink(const std::filesystem::path& path);
// The system's reason, with what to do where links may not be made.
std::string reasonText(const std::error_code& reason);

// Which side of a copy failed: reading the payload's file or writing its copy.
enum class CopySide { Payload, Copy };

// Asked now and then during a long copy with the bytes of the file copied so
// far; false stops the copy with std::errc::operation_canceled.
using KeepCopying = std::function<bool(std::uint64_t)>;

// A folder of the unpack's own; `path` names it in messages.
class OwnFolder {
public:
    // The folder at `path`: the folders above it are the player's and may be
    // reached through links, its own name never is. With `create` it is made
    // where missing and a link or file in its place goes first; without, a link
    // there fails.
    bool open(const std::filesystem::path& path, bool create, std::string& reason);
    // The folder `name` inside `parent`, the same way.
    bool child(const OwnFolder& parent, const std::filesystem::path& name, bool create, std::string& reason);
    const std::filesystem::path& path() const { return where; }

    // True when anything is at `name`, a link included.
    bool has(const std::filesystem::path& name) const;
    std::vector<std::filesystem::path> names() const;
    // Removes a file, a link (never what it leads to) or a whole tree, quietly.
    void remove(const std::filesystem::path& name) const;
    // A small file's bytes; empty when it cannot be read, is a link or no regular file.
    std::string readText(const std::filesystem::path& name) const;
    // A new file `name` holding `text`, whatever was in its place removed first;
    // the write is not checked.
    void writeText(const std::filesystem::path& name, const std::string& text) const;

    // The payload's link `from` made again as `name`, whatever was there removed first.
    bool copyLink(const std::filesystem::path& from, const std::filesystem::path& name,
                  std::error_code& error) const;
    // The payload's regular file `from` as `name`, its bytes and mode, given
    // `time`; `bytes` grows by its size. The payload's file is opened without
    // following a link or waiting on a pipe.
    bool copyFile(const std::filesystem::path& from, const std::filesystem::path& name,
                  std::filesystem::file_time_type time, std::uint64_t& bytes, const KeepCopying& keepGoing,
                  std::error_code& error, CopySide& side) const;

private:
    std::filesystem::path where;
#ifndef _WIN32
    FolderHandle handle;
#endif
};

} // namespace vlm::launcher::payload_files
