#pragma once
// What a name is on Windows, and removing or making one without following a link.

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
