#include "ui/user_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vlm::ui {

namespace fs = std::filesystem;

namespace {

std::string tooLarge(std::uintmax_t limit) {
    return "it is larger than " + std::to_string(limit >> 20) + " MiB, more than such a file can hold";
}

std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Beside `target`, a name no other save of this or another process picks.
fs::path temporaryBeside(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08llx%02llx.tmp", static_cast<unsigned long long>(random() >> 32),
                  static_cast<unsigned long long>(counter++ & 0xff));
    fs::path name = target.filename();
    name += suffix;
    return target.parent_path() / name;
}

void makeFolderOf(const fs::path& target) {
    if (target.has_parent_path()) {
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
    }
}

} // namespace

#ifndef _WIN32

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
                              : "it leads to " + utf8Of(target) + ", which is " +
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

} // namespace

std::string notAFileReason(unsigned mode) {
    const char* kind = kindOf(mode);
    return kind != nullptr ? "it is " + std::string(kind) + ", not a file" : "it is not a regular file";
}

UserFileRead readRegularFile(const fs::path& path, std::uintmax_t limit, std::string& text,
                             std::string& reason) {
    text.clear();
    // Looked at before it is opened: opening some devices already does something.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return UserFileRead::Missing;
        }
        reason = systemReason(errno);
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

bool replaceUserFile(const fs::path& path, std::string_view text, std::string& reason) {
    fs::path target;
    mode_t mode = 0;
    if (!fileBehind(path, target, mode, reason)) {
        return false;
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
        return false;
    }
    bool ok = (mode == 0 || ::fchmod(fd, mode) == 0) && writeAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        reason = systemReason(error);
        return false;
    }
    syncFolder(target.parent_path());
    return true;
}

#else

namespace {

// The system's words without the line break and full stop it ends them with.
std::string systemReason(DWORD error) {
    std::string text = std::system_category().message(static_cast<int>(error));
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The file a link or junction at `path` leads to; `path` itself otherwise.
bool fileBehind(const fs::path& path, fs::path& target, std::string& reason) {
    target = path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true; // created new
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            reason = systemReason(GetLastError());
            return false;
        }
        wchar_t resolved[MAX_PATH * 4];
        const DWORD length = GetFinalPathNameByHandleW(handle, resolved, MAX_PATH * 4, FILE_NAME_NORMALIZED);
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (length == 0 || length >= MAX_PATH * 4) {
            reason = systemReason(error);
            return false;
        }
        target = fs::path(std::wstring(resolved, length));
    }
    const DWORD behind = GetFileAttributesW(target.c_str());
    if (behind != INVALID_FILE_ATTRIBUTES && (behind & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = target == path ? "it is a folder, not a file"
                                : "it leads to " + utf8Of(target) + ", which is a folder, not a file";
        return false;
    }
    return true;
}

} // namespace

UserFileRead readRegularFile(const fs::path& path, std::uintmax_t limit, std::string& text,
                             std::string& reason) {
    text.clear();
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        if (error && error != std::errc::no_such_file_or_directory) {
            reason = error.message();
            return UserFileRead::Failed;
        }
        return UserFileRead::Missing;
    }
    if (!fs::is_regular_file(status)) {
        reason = fs::is_directory(status) ? "it is a folder, not a file" : "it is not a regular file";
        return UserFileRead::Failed;
    }
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        reason = std::generic_category().message(errno);
        return UserFileRead::Failed;
    }
    char block[16384];
    bool ok = true;
    while (ok) {
        const std::size_t n = std::fread(block, 1, sizeof block, file);
        if (text.size() + n > limit) {
            reason = tooLarge(limit);
            ok = false;
        }
        text.append(block, n);
        if (n < sizeof block) {
            if (std::ferror(file)) {
                reason = std::generic_category().message(errno);
                ok = false;
            }
            break;
        }
    }
    std::fclose(file);
    if (!ok) {
        text.clear();
        return UserFileRead::Failed;
    }
    return UserFileRead::Read;
}

bool replaceUserFile(const fs::path& path, std::string_view text, std::string& reason) {
    fs::path target;
    if (!fileBehind(path, target, reason)) {
        return false;
    }
    makeFolderOf(target);
    fs::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW never opens what is already there, a planted link included.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporaryBeside(target);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        reason = systemReason(GetLastError());
        return false;
    }
    bool ok = true;
    while (ok && !text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
        ok = WriteFile(file, text.data(), chunk, &written, nullptr) != 0 && written > 0;
        text.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(file) != 0;
    DWORD error = GetLastError();
    CloseHandle(file);
    if (ok && MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
        reason = systemReason(error);
        return false;
    }
    return true;
}

#endif

UserFileRead readUserFile(const fs::path& path, std::string& text, std::string& reason) {
    return readRegularFile(path, kUserFileLimit, text, reason);
}

UserFileSave rewriteUserFile(const fs::path& path,
                             const std::function<std::string(const std::optional<std::string>&)>& edit,
                             std::string& reason) {
    std::string text;
    const UserFileRead read = readUserFile(path, text, reason);
    if (read == UserFileRead::Failed) {
        return UserFileSave::Unreadable;
    }
    std::optional<std::string> current;
    if (read == UserFileRead::Read) {
        current = std::move(text);
    }
    return replaceUserFile(path, edit(current), reason) ? UserFileSave::Saved : UserFileSave::Unwritten;
}

std::string userFileProblem(UserFileSave outcome, const fs::path& path, const std::string& reason,
                            std::string_view notSaved) {
    switch (outcome) {
    case UserFileSave::Saved:
        break;
    case UserFileSave::Unreadable:
        return "Cannot read " + utf8Of(path) + ": " + reason + "; " + std::string(notSaved) + ".";
    case UserFileSave::Unwritten:
        return "Cannot save " + utf8Of(path) + ": " + reason + ".";
    }
    return {};
}

} // namespace vlm::ui
