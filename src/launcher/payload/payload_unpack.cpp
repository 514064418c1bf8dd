#include "launcher/payload/payload_unpack.h"

#include "base/text.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/payload/payload_files.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace vlm::launcher {

namespace fs = std::filesystem;
using payload_files::CopySide;
using payload_files::isLink;
using payload_files::OwnFolder;
using payload_files::reasonText;

namespace {

constexpr const char* kMarkerText =
    "Made by the Velmora launcher, which replaces this folder's contents when it updates.\n";
// A folder path must leave room for an 8.3 file name inside it.
constexpr std::size_t kFolderReserve = 13;

bool fail(std::string& error, const std::string& what, const fs::path& path, const std::string& reason) {
    error = what + base::shownPath(path) + ": " + reason;
    return false;
}

bool fail(std::string& error, const std::string& what, const fs::path& path, const std::error_code& reason) {
    return fail(error, what, path, reasonText(reason));
}

// A link, whatever it points to; a folder link is never walked into.
bool skipLink(fs::recursive_directory_iterator& it) {
    if (!isLink(it->path())) {
        return false;
    }
    it.disable_recursion_pending();
    return true;
}

// Total size of the regular files below `folder`; stops quietly at the first error.
std::uint64_t treeBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code query;
        skipLink(it);
        if (it->is_regular_file(query)) {
            total += it->file_size(query);
        }
    }
    return total;
}

// The running byte count across the copies of one unpack.
struct CopyProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    const ProgressCallback& callback;
};

// What the unpack writes itself below the target: a payload entry there would
// take its place, and a link there would lead the unpack's writes elsewhere.
constexpr std::array<std::string_view, 5> kOwnEntries = {"build", "build/fetch", "build/deps",
                                                         "build/payload-unpacked.txt", ".velmora-unpacked"};

bool isOwnEntry(const fs::path& relative, const fs::file_status& status) {
    const std::string name = relative.generic_string();
    if (name == "build") {
        return !fs::is_directory(status); // the payload's own build folder merges into ours
    }
    return std::find(kOwnEntries.begin(), kOwnEntries.end(), name) != kOwnEntries.end();
}

// Why an entry is not taken for the `wanted` thing: a "file" that is neither a
// file, a folder nor a link is not copied, a "folder" not walked.
std::string notA(const fs::file_status& status, const std::string& wanted) {
    switch (status.type()) {
    case fs::file_type::fifo:
        return "it is a named pipe, not a " + wanted;
    case fs::file_type::character:
    case fs::file_type::block:
        return "it is a device, not a " + wanted;
    case fs::file_type::socket:
        return "it is a socket, not a " + wanted;
    case fs::file_type::regular:
        return "it is a file, not a " + wanted;
    default:
        return "it is not a regular " + wanted;
    }
}

// A copy that failed, named by the side that failed: the payload's entry or its copy.
bool copyFailed(std::string& error, const fs::path& from, const fs::path& to, CopySide side,
                const std::error_code& reason) {
    if (reason == std::errc::no_space_on_device) {
        error = "Cannot write " + base::shownPath(to) + ". Is the disk full?"; // as the disc copy says
        return false;
    }
    if (reason == std::errc::operation_canceled) {
        error = kCancelled;
        return false;
    }
    std::error_code query;
    const fs::file_status status = fs::symlink_status(from, query);
    if (side == CopySide::Payload && !query && fs::exists(status) && !fs::is_regular_file(status)) {
        error = "Cannot copy " + base::shownPath(from) + ": " + notA(status, "file"); // it changed under us
        return false;
    }
    return fail(error, side == CopySide::Payload ? "Cannot read " : "Cannot copy ",
                side == CopySide::Payload ? from : to, reason);
}

// One entry of the payload's walk copied as `name` into `folder`: a link as a
// link, a folder made (and opened as `made`), a regular file copied; anything
// else is refused, never opened.
bool copyEntry(const fs::directory_entry& entry, bool link, const OwnFolder& folder, const fs::path& name,
               OwnFolder& made, fs::file_time_type time, CopyProgress& progress, std::string& error) {
    const fs::path target = folder.path() / name;
    std::error_code reason;
    const fs::file_status status = entry.symlink_status(reason);
    if (reason) {
        return fail(error, "Cannot read ", entry.path(), reason);
    }
    CopySide side = CopySide::Copy;
    if (link) {
        return folder.copyLink(entry.path(), name, reason) ||
               copyFailed(error, entry.path(), target, side, reason);
    }
    if (fs::is_directory(status)) {
        std::string why;
        return made.child(folder, name, true, why) || fail(error, "Cannot copy ", target, why);
    }
    if (!fs::is_regular_file(status)) {
        error = "Cannot copy " + base::shownPath(entry.path()) + ": " + notA(status, "file");
        return false;
    }
    const std::uint64_t before = progress.done;
    const payload_files::KeepCopying keepGoing = [&](std::uint64_t bytes) {
        return !progress.callback || progress.callback(before + bytes, progress.total);
    };
    return folder.copyFile(entry.path(), name, time, progress.done, keepGoing, reason, side) ||
           copyFailed(error, entry.path(), target, side, reason);
}

// The payload's tree `source` copied into `destination`, each entry written
// through the open folder it goes in. From the source tree's copy
// (`checkOwn`), entries in the place of the unpack's own are refused.
bool copyTree(const fs::path& source, OwnFolder destination, bool checkOwn, fs::file_time_type time,
              CopyProgress& progress, std::string& error) {
    std::error_code reason;
    if (const fs::file_status found = fs::status(source, reason);
        fs::exists(found) && !fs::is_directory(found)) {
        error = "Cannot read " + base::shownPath(source) + ": " +
                notA(found, "folder"); // never opened, a pipe least of all
        return false;
    }
    // The open folders from the destination down to the walk's current level.
    std::vector<OwnFolder> folders;
    folders.push_back(std::move(destination));
    fs::recursive_directory_iterator it(source, reason);
    for (const fs::recursive_directory_iterator end; !reason && it != end; it.increment(reason)) {
        const fs::path relative = it->path().lexically_relative(source);
        const bool link = skipLink(it);
        std::error_code query;
        if (checkOwn && isOwnEntry(relative, it->symlink_status(query))) {
            error = "Cannot copy " + base::shownPath(it->path()) + ": it would take the place of " +
                    base::shownPath(folders.front().path() / relative) + ", which the launcher writes itself";
            return false;
        }
        folders.resize(static_cast<std::size_t>(it.depth()) + 1);
        OwnFolder made;
        if (!copyEntry(*it, link, folders.back(), it->path().filename(), made, time, progress, error)) {
            return false;
        }
        if (!made.path().empty()) {
            folders.push_back(std::move(made));
        }
        if (progress.callback && !progress.callback(progress.done, progress.total)) {
            error = kCancelled;
            return false;
        }
    }
    return reason ? fail(error, "Cannot read ", source, reason) : true;
}

// Deletes what an update replaces: everything but build, and in build the
// payload's own folders and the stamp, never following a link. The stamp goes
// first and the marker stays, so a clean-up cut short by a kill leaves a
// folder that is still ours and plainly out of date: the next run finishes the update.
void clearTarget(const OwnFolder& target) {
    OwnFolder build;
    std::string notOurs;
    const bool ours = build.child(target, "build", false, notOurs);
    if (ours) {
        build.remove("payload-unpacked.txt");
    }
    for (const fs::path& name : target.names()) {
        if (name != "build" && name != ".velmora-unpacked") {
            target.remove(name);
        }
    }
    if (!ours) {
        target.remove("build"); // a link or a file: it goes, and nothing it leads to is cleared
        return;
    }
    build.remove("fetch");
    build.remove("deps");
}

} // namespace

UnpackResult unpackPayload(const Payload& payload, const fs::path& target, const ProgressCallback& progress,
                           std::string& error) {
    const fs::path build = target / "build";
    const std::string stampName = "payload-unpacked.txt";
    const std::string markerName = ".velmora-unpacked";
    std::string reason;
    OwnFolder folder;
    // A link in the folder's place is not ours: clearing it would clear what it leads to.
    const bool ours = folder.open(target, false, reason) && folder.has(markerName);
    if (ours) {
        OwnFolder lastBuild;
        if (lastBuild.child(folder, "build", false, reason) &&
            lastBuild.readText(stampName) == payload.version + "\n" && isRegularFile(target / "setup.py")) {
            return UnpackResult::AlreadyUnpacked;
        }
    }
    std::error_code query;
    if (!ours && (isLink(target) || (fs::exists(target, query) && !fs::is_empty(target, query)))) {
        error =
            base::shownPath(target) +
            " already exists and was not made by the launcher. Choose another folder for the game files in "
            "Options.";
        return UnpackResult::Failed;
    }

    // The workspace is the player's and may be reached through links; below it, nothing is.
    if (!folder.open(target, true, reason)) {
        fail(error, "Cannot create ", target, reason);
        return UnpackResult::Failed;
    }
    clearTarget(folder);
    // Marked before anything else is made in it, so a kill from here on leaves it ours.
    folder.writeText(markerName, kMarkerText);
    OwnFolder buildFolder;
    if (!buildFolder.child(folder, "build", true, reason)) {
        fail(error, "Cannot create ", build, reason);
        return UnpackResult::Failed;
    }
    const auto ownFolder = [&](const char* name, OwnFolder& into) {
        return into.child(buildFolder, name, true, reason) ||
               fail(error, "Cannot copy ", build / name, reason);
    };

    CopyProgress counter{0, treeBytes(payload.source) + treeBytes(payload.fetch) + treeBytes(payload.deps),
                         progress};
    // Every copied file gets the moment the copying began.
    const fs::file_time_type time = fs::file_time_type::clock::now();
    OwnFolder fetch;
    OwnFolder deps;
    if (!copyTree(payload.source, std::move(folder), true, time, counter, error) ||
        !ownFolder("fetch", fetch) ||
        !copyTree(payload.fetch, std::move(fetch), false, time, counter, error) || !ownFolder("deps", deps) ||
        !copyTree(payload.deps, std::move(deps), false, time, counter, error)) {
        return UnpackResult::Failed;
    }
    buildFolder.writeText(stampName, payload.version + "\n");
    return UnpackResult::UnpackedNow;
}

PathOverflow pathOverflow(const fs::path& tree, const fs::path& destination, std::size_t limit) {
    PathOverflow result;
    const auto consider = [&](const fs::path& path, std::size_t allowance) {
        const std::size_t length = path.native().size();
        if (length > allowance && length - allowance > result.excess) {
            result.excess = length - allowance;
            result.worst = path;
        }
    };
    const std::size_t folderLimit = limit > kFolderReserve ? limit - kFolderReserve : 0;
    const std::size_t fileLimit = limit > 0 ? limit - 1 : 0;
    consider(destination, folderLimit);
    std::error_code error;
    for (fs::recursive_directory_iterator it(tree, error), end; !error && it != end; it.increment(error)) {
        std::error_code query;
        const bool folder = !skipLink(it) && it->is_directory(query);
        consider(destination / it->path().lexically_relative(tree), folder ? folderLimit : fileLimit);
    }
    return result;
}

bool payloadFits(const Payload& payload, const fs::path& target, std::size_t limit, std::string& error) {
    const std::pair<fs::path, fs::path> pairs[] = {
        {payload.source, target},
        {payload.fetch, target / "build" / "fetch"},
        {payload.deps, target / "build" / "deps"},
    };
    std::size_t own = 0;
    std::size_t game = 0;
    for (const auto& [from, to] : pairs) {
        own = std::max(own, pathOverflow(from, from, limit).excess);
        game = std::max(game, pathOverflow(from, to, limit).excess);
    }
    const std::string prefix = "Windows limits a path to " + std::to_string(limit) + " characters, and ";
    if (own > 0) {
        error =
            prefix + "this launcher's own files need " + std::to_string(own) + " more where it is, in " +
            base::shownPath(payload.root.parent_path()) +
            ". Move that folder somewhere shorter, such as C:\\Velmora, and open the launcher from there.";
        return false;
    }
    if (game > 0) {
        error = prefix + "the game's files would need " + std::to_string(game) + " more in " +
                base::shownPath(target.parent_path()) +
                ". Choose a shorter folder for the game files in Options, such as C:\\Velmora.";
        return false;
    }
    return true;
}

} // namespace vlm::launcher
