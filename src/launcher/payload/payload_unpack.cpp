#include "launcher/payload/payload_unpack.h"

#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"
#include "launcher/payload/payload_files.h"

#include <algorithm>

namespace vlm::launcher {

namespace fs = std::filesystem;
using payload_files::copyLink;
using payload_files::copyRegularFile;
using payload_files::isLink;
using payload_files::makeOwnFolder;
using payload_files::reasonText;
using payload_files::removeAll;

namespace {

constexpr const char* kMarkerText =
    "Made by the Velmora launcher, which replaces this folder's contents when it updates.\n";
// A folder path must leave room for an 8.3 file name inside it.
constexpr std::size_t kFolderReserve = 13;

bool fail(std::string& error, const std::string& what, const fs::path& path, const std::error_code& reason) {
    error = what + pathUtf8(path) + ": " + reasonText(reason);
    return false;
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

bool copyEntry(const fs::directory_entry& entry, bool link, const fs::path& target, fs::file_time_type time,
               CopyProgress& progress, std::error_code& error) {
    const fs::file_status status = entry.symlink_status(error);
    if (error) {
        return false;
    }
    if (link) {
        removeAll(target);
        return copyLink(entry.path(), target, error);
    }
    if (fs::is_directory(status)) {
        return makeOwnFolder(target, error);
    }
    return copyRegularFile(entry.path(), target, time, progress.done, error);
}

bool copyTree(const fs::path& source, const fs::path& destination, fs::file_time_type time,
              CopyProgress& progress, std::string& error) {
    std::error_code reason;
    if (!makeOwnFolder(destination, reason)) {
        return fail(error, "Cannot copy ", destination, reason);
    }
    fs::recursive_directory_iterator it(source, reason);
    for (const fs::recursive_directory_iterator end; !reason && it != end; it.increment(reason)) {
        const fs::path target = destination / it->path().lexically_relative(source);
        if (!copyEntry(*it, skipLink(it), target, time, progress, reason)) {
            if (reason == std::errc::no_space_on_device) {
                error = "Cannot write " + pathUtf8(target) + ". Is the disk full?"; // as the disc copy says
                return false;
            }
            return fail(error, "Cannot copy ", target, reason);
        }
        if (progress.callback && !progress.callback(progress.done, progress.total)) {
            error = kCancelled;
            return false;
        }
    }
    return reason ? fail(error, "Cannot read ", source, reason) : true;
}

// Deletes what an update replaces: everything but build, and in build the
// payload's own folders and the stamp.
void clearTarget(const fs::path& target, const fs::path& build) {
    std::error_code ignored;
    for (fs::directory_iterator it(target, ignored), end; !ignored && it != end; it.increment(ignored)) {
        if (it->path().filename() != "build") {
            removeAll(it->path());
        }
    }
    if (isLink(build)) {
        removeAll(build); // not ours, and nothing it leads to is cleared
        return;
    }
    removeAll(build / "fetch");
    removeAll(build / "deps");
    removeAll(build / "payload-unpacked.txt");
}

} // namespace

UnpackResult unpackPayload(const Payload& payload, const fs::path& target, const ProgressCallback& progress,
                           std::string& error) {
    const fs::path build = target / "build";
    const fs::path stamp = build / "payload-unpacked.txt";
    std::error_code query;
    if (pathExists(target / ".velmora-unpacked")) {
        if (readText(stamp) == payload.version + "\n" && isRegularFile(target / "setup.py")) {
            return UnpackResult::AlreadyUnpacked;
        }
    } else if (fs::exists(target, query) && !fs::is_empty(target, query)) {
        error =
            pathUtf8(target) +
            " already exists and was not made by the launcher. Choose another folder for the game files in "
            "Options.";
        return UnpackResult::Failed;
    }

    clearTarget(target, build);
    std::error_code reason;
    if (!makeOwnFolder(build, reason)) {
        fail(error, "Cannot create ", build, reason);
        return UnpackResult::Failed;
    }
    writeText(target / ".velmora-unpacked", kMarkerText);

    CopyProgress counter{0, treeBytes(payload.source) + treeBytes(payload.fetch) + treeBytes(payload.deps),
                         progress};
    // Every copied file gets the moment the copying began.
    const fs::file_time_type time = fs::file_time_type::clock::now();
    if (!copyTree(payload.source, target, time, counter, error) ||
        !copyTree(payload.fetch, build / "fetch", time, counter, error) ||
        !copyTree(payload.deps, build / "deps", time, counter, error)) {
        return UnpackResult::Failed;
    }
    writeText(stamp, payload.version + "\n");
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
            pathUtf8(payload.root.parent_path()) +
            ". Move that folder somewhere shorter, such as C:\\Velmora, and open the launcher from there.";
        return false;
    }
    if (game > 0) {
        error = prefix + "the game's files would need " + std::to_string(game) + " more in " +
                pathUtf8(target.parent_path()) +
                ". Choose a shorter folder for the game files in Options, such as C:\\Velmora.";
        return false;
    }
    return true;
}

} // namespace vlm::launcher
