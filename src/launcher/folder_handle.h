#pragma once
// Folders opened by the launcher and the files below them, reached one name at a
// time relative to the open folder, never through a link. Anyone who can write a
// workspace (a shared /tmp) could otherwise aim our writes anywhere with a link
// planted in it. Windows has no such calls: there each name is looked at
// before it is used, and a link or junction is removed, never followed.

#ifndef _WIN32

#include <filesystem>
#include <string>
#include <string_view>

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

    int descriptor() const { return fd; }
    bool isOpen() const { return fd >= 0; }

private:
    int fd = -1;
};

// The folder part and the last name of a "/"-separated path ("A/B/C" -> "A/B", "C").
std::pair<std::string_view, std::string_view> splitLastName(std::string_view relative);

// What a file that is not a regular file is ("a folder", "a named pipe", ...),
// as a reason: "it is a named pipe, not a file".
std::string notAFileReason(unsigned mode);

} // namespace vlm::launcher

#else

#include <filesystem>
#include <system_error>

namespace vlm::launcher {

// What a name is, looked at without following a link. A link is a symbolic
// link or junction, or a name the system itself leads elsewhere (Wine shows
// the host's links so).
enum class EntryKind { Missing, File, Folder, Link };
EntryKind entryKind(const std::filesystem::path& path);

// Where a link could not be dealt with and the system's own words would not say why.
enum class LinkFault {
    Unreadable = 1, // Wine shows a host's link but cannot read it
    NotMade,        // Wine reports links made that it never makes
    Unremovable,    // Wine removes what a link leads to, not the link
};
std::error_code linkError(LinkFault fault);

// Removes a file or link at `path` (true when there is none); a folder stays.
bool removeFileOrLink(const std::filesystem::path& path, std::error_code& error);

// Removes the folder `path` and all below it, links without what they lead to;
// what cannot go stays.
void removeTree(const std::filesystem::path& path);

// A folder of ours at `path` with its parents: a link or file in its place is
// removed first.
bool makeOwnFolder(const std::filesystem::path& path, std::error_code& error);

// A new file at `path` for writing, whatever was in its place (a link too)
// removed first; never written through a link. INVALID_HANDLE_VALUE on failure.
void* createNewFile(const std::filesystem::path& path, std::error_code& error);

} // namespace vlm::launcher

#endif
