#include "launcher/payload/payload_unpack.h"

#include "launcher/foundation/file_text.h"
#include "launcher/foundation/io_retry.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"

#include <algorithm>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include "launcher/foundation/folder_handle.h"
#include "launcher/foundation/windows_error.h"

#include <cstring>
#include <windows.h>
#include <winioctl.h>
#endif

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarkerText =
    "Made by the Velmora launcher, which replaces this folder's contents when it updates.\n";
// A folder path must leave room for an 8.3 file name inside it.
constexpr std::size_t kFolderReserve = 13;

std::string reasonText(const std::error_code& reason);

bool fail(std::string& error, const std::string& what, const fs::path& path, const std::error_code& reason) {
    error = what + pathUtf8(path) + ": " + reasonText(reason);
    return false;
}

#ifdef _WIN32
bool isLink(const fs::path& path) {
    return entryKind(path) == EntryKind::Link;
}

// What a link says; its print name, as the system's own tools show it.
bool readLink(const fs::path& link, std::wstring& target, std::error_code& error) {
    const HANDLE handle =
        CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windowsError(GetLastError());
        return false;
    }
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    const bool read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &size, nullptr) != 0;
    const DWORD failure = GetLastError();
    CloseHandle(handle);
    if (!read) {
        error =
            failure == ERROR_NOT_A_REPARSE_POINT ? linkError(LinkFault::Unreadable) : windowsError(failure);
        return false;
    }
    // The layout of REPARSE_DATA_BUFFER: tag, sizes, four name fields, then for
    // a symbolic link its flags, then the names.
    const auto field = [&](std::size_t at) {
        USHORT value = 0;
        std::memcpy(&value, data.data() + at, sizeof value);
        return value;
    };
    ULONG tag = 0;
    std::memcpy(&tag, data.data(), sizeof tag);
    const std::size_t names = tag == IO_REPARSE_TAG_SYMLINK ? 20 : 16;
    const auto name = [&](std::size_t offsetField) {
        const std::size_t offset = names + field(offsetField);
        const std::size_t length = field(offsetField + 2);
        if (offset + length > size) {
            return std::wstring();
        }
        std::wstring text(length / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data() + offset, text.size() * sizeof(wchar_t));
        return text;
    };
    target = name(12);
    if (target.empty()) {
        target = name(8);
        if (target.starts_with(L"\\??\\")) {
            target.erase(0, 4);
        }
    }
    return true;
}

bool copyLink(const fs::path& from, const fs::path& to, std::error_code& error) {
    std::wstring target;
    if (!readLink(from, target, error)) {
        return false;
    }
    const bool folder = (GetFileAttributesW(from.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const DWORD flags =
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (CreateSymbolicLinkW(to.c_str(), target.c_str(), flags) == 0) {
        error = windowsError(GetLastError());
        return false;
    }
    if (!isLink(to)) {
        error = linkError(LinkFault::NotMade);
        return false;
    }
    return true;
}

// The system's reason, with what to do where links may not be made.
std::string reasonText(const std::error_code& reason) {
    if (reason == windowsError(ERROR_PRIVILEGE_NOT_HELD)) {
        return "making a symbolic link needs Developer Mode (Settings, For developers) or an administrator";
    }
    return reason.message();
}
#else
bool isLink(const fs::path& path) {
    std::error_code query;
    return fs::is_symlink(path, query);
}

bool copyLink(const fs::path& from, const fs::path& to, std::error_code& error) {
    fs::copy_symlink(from, to, error);
    return !error;
}

std::string reasonText(const std::error_code& reason) {
    return reason.message();
}
#endif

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

#if defined(__linux__)
// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The file's bytes, mode and the given time, copied inside the kernel where it
// can; fewer system calls than the generic copy, which keeps pace with cp -a.
bool copyRegularFile(const fs::path& from, const fs::path& to, fs::file_time_type time, std::uint64_t& bytes,
                     std::error_code& error) {
    const Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    // Whatever is in the copy's place goes first: written through, a link or a
    // hard link planted in the workspace would aim the copy elsewhere.
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) {
        error.assign(errno, std::generic_category());
        return false;
    }
    const Descriptor out{
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 07777)};
    if (out.fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    std::size_t done = moveAll(size, [&](std::size_t moved) {
        return ::copy_file_range(in.fd, nullptr, out.fd, nullptr, size - moved, 0);
    });
    // Whatever the kernel could not copy between these two files goes through a buffer.
    for (char buffer[1 << 16]; done < size;) {
        const std::size_t want = std::min(sizeof buffer, size - done);
        errno = 0;
        const std::size_t got =
            moveAll(want, [&](std::size_t moved) { return ::read(in.fd, buffer + moved, want - moved); });
        if (got != want) {
            error.assign(errno != 0 ? errno : EIO, std::generic_category()); // EIO: the file shrank
            return false;
        }
        // The write's own reason: a full disk must not pass for a read error.
        errno = 0;
        if (moveAll(got, [&](std::size_t moved) { return ::write(out.fd, buffer + moved, got - moved); }) !=
            got) {
            error.assign(errno != 0 ? errno : ENOSPC, std::generic_category());
            return false;
        }
        done += got;
    }
    // An existing file keeps its mode through O_TRUNC; give it the source's.
    const auto sinceEpoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
    using FileTime = decltype(status.st_mtim); // what futimens takes: seconds and nanoseconds
    const FileTime times[2] = {{nanoseconds / 1000000000, nanoseconds % 1000000000},
                               {nanoseconds / 1000000000, nanoseconds % 1000000000}};
    if (::fchmod(out.fd, status.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    bytes += static_cast<std::uint64_t>(status.st_size);
    return true;
}
#elif defined(_WIN32)
// A link or an old copy in the copy's place goes first; the copy never replaces
// a name that is there, so it cannot be written through a link.
bool copyRegularFile(const fs::path& from, const fs::path& to, fs::file_time_type time, std::uint64_t& bytes,
                     std::error_code& error) {
    if (!removeFileOrLink(to, error)) {
        return false;
    }
    if (CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS) == 0) {
        error = windowsError(GetLastError());
        return false;
    }
    fs::last_write_time(to, time, error);
    if (!error) {
        bytes += fs::file_size(from, error);
    }
    return !error;
}
#else
bool copyRegularFile(const fs::path& from, const fs::path& to, fs::file_time_type time, std::uint64_t& bytes,
                     std::error_code& error) {
    fs::remove(to, error);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (!error) {
        fs::last_write_time(to, time, error);
    }
    if (!error) {
        bytes += fs::file_size(from, error);
    }
    return !error;
}
#endif

#ifdef _WIN32
void removeAll(const fs::path& path) {
    removeTree(path);
}
#else
void removeAll(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A folder of ours at `folder`: a link or file in its place is removed first,
// so nothing below it is written through a link.
bool makeOwnFolder(const fs::path& folder, std::error_code& error) {
    const fs::file_status found = fs::symlink_status(folder, error);
    if (!error && fs::is_directory(found)) {
        return true;
    }
    if (!error && fs::exists(found)) {
        fs::remove(folder, error);
    }
    error.clear();
    fs::create_directories(folder, error);
    return !error;
}
#endif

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
