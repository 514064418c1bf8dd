#pragma once
// Folders as descriptors: each name below an open folder is reached relative to it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::launcher {

// An open folder descriptor, closed when destroyed.
class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The folder at `path`, which may itself be reached through links (it is the
    // user's choice); made first with its parents when `create` is set.
    bool open(const std::filesystem::path& path, bool create, std::string& reason);

    // The folder at `path` whose last name is the launcher's own: the folders
    // above it may be reached through links, the last name never is. With
    // `create` it is made where missing and replaces a link or file in its place.
    bool openOwn(const std::filesystem::path& path, bool create, std::string& reason);

    // The folder `name` inside this one. With `create` it is made when missing,
    // and a link or file in its place is removed first; without, a link fails.
    bool child(const FolderHandle& parent, std::string_view name, bool create, std::string& reason);

    // The folder of the "/"-separated `relative` path below `root`, a name at a time.
    bool below(const FolderHandle& root, std::string_view relative, bool create, std::string& reason);

    // A new file `name` for writing, with whatever was in its place (a link, an old
    // copy, a hard link to some other file) removed first. -1 with errno set.
    int createFile(std::string_view name, unsigned mode) const;

    // The regular file `name` for reading, without following a link or blocking
    // on a special file; -1 with the reason.
    int openFile(std::string_view name, std::string& reason) const;

    // The names inside, "." and ".." left out; none when the folder cannot be read.
    std::vector<std::string> entryNames() const;

    // Removes `name`: a file or link itself (never what a link leads to), a
    // folder with all below it, each level reached through its own descriptor.
    // What cannot go stays, quietly.
    void removeEntry(std::string_view name) const;

    int descriptor() const { return fd; }

private:
    int fd = -1;
};

// The folder part and the last name of a "/"-separated path ("A/B/C" -> "A/B", "C").
std::pair<std::string_view, std::string_view> splitLastName(std::string_view relative);

// What a file that is not a regular file is ("a folder", "a named pipe", ...),
// as a reason: "it is a named pipe, not a file".
std::string notAFileReason(unsigned mode);

} // namespace vlm::launcher
