// The user's files on POSIX systems: opened without blocking, replaced by rename beside their target.

#include "base/text.h"
#include "base/user_file.h"
#include "base/user_file_detail.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vlm::base {

namespace fs = std::filesystem;
using namespace user_file_detail;

namespace {

// Links leading on to links further than this are taken for a loop.
constexpr int kLinkHops = 40;

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

const char* kindOf(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a named pipe";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFSOCK:
        return "a socket";
    default:
        return nullptr;
    }
}

// The regular file that `path` leads to through any links, or a missing name
// there to create; false with the reason when it leads to anything else.
bool fileBehind(const fs::path& path, fs::path& target, mode_t& mode, std::string& reason) {
    target = path;
    mode = 0;
    for (int hop = 0;; ++hop) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return true;
            }
            reason = systemReason(errno);
            return false;
        }
        if (S_ISREG(status.st_mode)) {
            mode = status.st_mode & 0777;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            const char* kind = kindOf(status.st_mode);
            reason = hop == 0 ? notAFileReason(status.st_mode)
                              : "it leads to " + shownPath(target) + ", which is " +
                                    (kind != nullptr ? kind : "something else") + ", not a file";
            return false;
        }
        if (hop == kLinkHops) {
            reason = "its links lead round in a loop";
            return false;
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            reason = error.message();
            return false;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A rename is only as lasting as the folder entry that records it.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

FileStamp stampOf(const struct stat& status) {
#ifdef __APPLE__
    const struct timespec& modified = status.st_mtimespec;
#else
    const struct timespec& modified = status.st_mtim;
#endif
    return {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec};
}

// A file that cannot be looked at counts as missing.
FileStamp currentStamp(const fs::path& target) {
    struct stat status {};
    return ::stat(target.c_str(), &status) == 0 ? stampOf(status) : FileStamp{};
}

} // namespace

std::string notAFileReason(unsigned mode) {
    const char* kind = kindOf(mode);
    return kind != nullptr ? "it is " + std::string(kind) + ", not a file" : "it is not a regular file";
}

UserFileRead user_file_detail::readStamped(const fs::path& path, std::uintmax_t limit, std::string& text,
                                           FileStamp& stamp, std::string& reason) {
    text.clear();
    stamp = {};
    // Looked at before it is opened: opening some devices already does something.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return UserFileRead::Missing;
        }
        reason = systemReason(errno);
        return UserFileRead::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = notAFileReason(status.st_mode);
        return UserFileRead::Failed;
    }
    // Without O_NONBLOCK the open of a named pipe waits for a writer that never comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = systemReason(errno);
        return UserFileRead::Failed;
    }
    bool ok = ::fstat(fd, &status) == 0;
    if (!ok) {
        reason = systemReason(errno);
    } else if (!S_ISREG(status.st_mode)) {
        reason = notAFileReason(status.st_mode);
        ok = false;
    } else if (static_cast<std::uintmax_t>(status.st_size) > limit) {
        reason = tooLarge(limit);
        ok = false;
    } else {
        // Taken before reading: a write while it is read changes the file's stamp afterwards.
        stamp = stampOf(status);
    }
    // A file that grows while it is read still stops at the limit.
    char block[16384];
    while (ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            reason = systemReason(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(n) > limit) {
            reason = tooLarge(limit);
            ok = false;
        } else {
            text.append(block, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!ok) {
        text.clear();
        return UserFileRead::Failed;
    }
    return UserFileRead::Read;
}

Replaced user_file_detail::replaceIfUnchanged(const fs::path& path, std::string_view text,
                                              const FileStamp* expected,
                                              const std::function<void()>& beforeRename,
                                              std::string& reason) {
    fs::path target;
    mode_t mode = 0;
    if (!fileBehind(path, target, mode, reason)) {
        return Replaced::Failed;
    }
    makeFolderOf(target);
    fs::path temporary;
    int fd = -1;
    // O_EXCL with O_NOFOLLOW: a name someone planted (a link too) is never opened, only passed by.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryBeside(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode != 0 ? mode : 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        reason = systemReason(errno);
        return Replaced::Failed;
    }
    bool ok = (mode == 0 || ::fchmod(fd, mode) == 0) && writeAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && beforeRename) {
        beforeRename();
    }
    if (ok && expected != nullptr && currentStamp(target) != *expected) {
        ::unlink(temporary.c_str());
        return Replaced::Changed;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        reason = systemReason(error);
        return Replaced::Failed;
    }
    syncFolder(target.parent_path());
    removeStaleTemporaries(target);
    return Replaced::Yes;
}

} // namespace vlm::base
