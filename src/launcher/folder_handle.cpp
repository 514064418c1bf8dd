#include "launcher/folder_handle.h"

#include "ui/user_file.h"

#ifndef _WIN32

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vlm::launcher {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string systemReason(int code) {
    return std::generic_category().message(code);
}

// A link in a folder's place fails with ELOOP, a file with ENOTDIR.
bool somethingElseInPlace(int code) {
    return code == ELOOP || code == ENOTDIR || code == EMLINK;
}

} // namespace

FolderHandle::~FolderHandle() {
    if (fd >= 0) {
        ::close(fd);
    }
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

bool FolderHandle::open(const std::filesystem::path& path, bool create, std::string& reason) {
    *this = FolderHandle();
    if (create) {
        std::error_code ignored; // the open below reports what went wrong
        std::filesystem::create_directories(path, ignored);
    }
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = systemReason(errno);
        return false;
    }
    return true;
}

bool FolderHandle::openOwn(const std::filesystem::path& path, bool create, std::string& reason) {
    std::filesystem::path own = path.lexically_normal();
    if (!own.has_filename() && own.has_parent_path()) {
        own = own.parent_path(); // "copy/" names the folder copy
    }
    if (own.filename() == "." || own.filename() == ".." || own == own.root_path()) {
        return open(own, create, reason); // no name of ours to protect
    }
    FolderHandle parent;
    return parent.open(own.has_parent_path() ? own.parent_path() : ".", create, reason) &&
           child(parent, own.filename().native(), create, reason);
}

bool FolderHandle::child(const FolderHandle& parent, std::string_view name, bool create,
                         std::string& reason) {
    *this = FolderHandle();
    const std::string leaf(name);
    if (create && ::mkdirat(parent.fd, leaf.c_str(), 0777) != 0 && errno != EEXIST) {
        reason = systemReason(errno);
        return false;
    }
    fd = ::openat(parent.fd, leaf.c_str(), kFolderFlags);
    if (fd < 0 && create && somethingElseInPlace(errno)) {
        // Not ours: a link or a file where our folder belongs. It goes, and our folder takes its place.
        if (::unlinkat(parent.fd, leaf.c_str(), 0) == 0 && ::mkdirat(parent.fd, leaf.c_str(), 0777) == 0) {
            fd = ::openat(parent.fd, leaf.c_str(), kFolderFlags);
        }
    }
    if (fd < 0) {
        reason = systemReason(errno);
        return false;
    }
    return true;
}

bool FolderHandle::below(const FolderHandle& root, std::string_view relative, bool create,
                         std::string& reason) {
    *this = FolderHandle();
    const FolderHandle* current = &root;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        FolderHandle next;
        if (!next.child(*current, relative.substr(0, slash), create, reason)) {
            *this = FolderHandle();
            return false;
        }
        *this = std::move(next);
        current = this;
        relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    }
    if (current == &root) {
        fd = ::fcntl(root.fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            reason = systemReason(errno);
            return false;
        }
    }
    return true;
}

int FolderHandle::createFile(std::string_view name, unsigned mode) const {
    const std::string leaf(name);
    if (::unlinkat(fd, leaf.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
        return -1;
    }
    int file = -1;
    do {
        file = ::openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
    } while (file < 0 && errno == EINTR);
    return file;
}

int FolderHandle::openFile(std::string_view name, std::string& reason) const {
    const std::string leaf(name);
    const int file = ::openat(fd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        reason = errno == ELOOP ? std::string("it is a link, which the launcher does not follow here")
                                : systemReason(errno);
        return -1;
    }
    return file;
}

std::pair<std::string_view, std::string_view> splitLastName(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string_view::npos) {
        return {{}, relative};
    }
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

std::string notAFileReason(unsigned mode) {
    const bool device = S_ISCHR(mode) || S_ISBLK(mode);
    return ui::notAFileReason(mode) + (device ? "; make an image file of the disc first" : "");
}

} // namespace vlm::launcher

#else

#include "launcher/windows_error.h"

#include <vector>
#include <windows.h>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

class LinkCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "link"; }
    std::string message(int fault) const override {
        switch (static_cast<LinkFault>(fault)) {
        case LinkFault::Unreadable:
            return "the system shows a link here but cannot say where it leads";
        case LinkFault::NotMade:
            return "the system reported the link made, but there is none";
        default:
            return "it is a link, which this system cannot remove without removing what it leads to";
        }
    }
};

const LinkCategory kLinkCategory;

struct OwnedHandle {
    HANDLE handle;
    ~OwnedHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

std::wstring finalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

HANDLE openAsItIs(const fs::path& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// True when the open `entry` is not the name `path` in its folder: the system
// led the name elsewhere although asked not to (Wine does with the host's links).
bool ledElsewhere(HANDLE entry, const fs::path& path) {
    const OwnedHandle folder{CreateFileW(fs::absolute(path).parent_path().c_str(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    std::wstring expected = folder.handle != INVALID_HANDLE_VALUE ? finalPath(folder.handle) : std::wstring();
    const std::wstring actual = finalPath(entry);
    if (expected.empty() || actual.empty()) {
        return false; // nothing to compare; the attributes said enough
    }
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    expected += path.filename().wstring();
    return CompareStringOrdinal(expected.data(), static_cast<int>(expected.size()), actual.data(),
                                static_cast<int>(actual.size()), TRUE) != CSTR_EQUAL;
}

// Only symbolic links and junctions: other reparse points (cloud files, for
// one) are ordinary files and folders. Wine shows a link's attribute without its tag.
bool linkTag(const fs::path& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    const DWORD tag = found.dwReserved0;
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == 0;
}

// Removes the entry itself, a link without what it leads to, a folder only when
// empty. Fails where the system would remove the link's target instead (Wine).
bool removeEntry(const fs::path& path, std::error_code& error) {
    const OwnedHandle entry{openAsItIs(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES)};
    if (entry.handle == INVALID_HANDLE_VALUE) {
        error = windowsError(GetLastError());
        return false;
    }
    if (ledElsewhere(entry.handle, path)) {
        error = linkError(LinkFault::Unremovable);
        return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (SetFileInformationByHandle(entry.handle, FileDispositionInfo, &disposition, sizeof disposition) !=
        0) {
        return true;
    }
    // A read-only file is ours to replace too.
    FILE_BASIC_INFO basic{};
    if (GetLastError() == ERROR_ACCESS_DENIED &&
        GetFileInformationByHandleEx(entry.handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (SetFileInformationByHandle(entry.handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
            SetFileInformationByHandle(entry.handle, FileDispositionInfo, &disposition, sizeof disposition) !=
                0) {
            return true;
        }
    }
    error = windowsError(GetLastError());
    return false;
}

} // namespace

std::error_code linkError(LinkFault fault) {
    return {static_cast<int>(fault), kLinkCategory};
}

EntryKind entryKind(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return EntryKind::Missing;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && linkTag(path)) {
        return EntryKind::Link;
    }
    const OwnedHandle entry{openAsItIs(path, 0)};
    if (entry.handle != INVALID_HANDLE_VALUE && ledElsewhere(entry.handle, path)) {
        return EntryKind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
}

bool removeFileOrLink(const fs::path& path, std::error_code& error) {
    const EntryKind kind = entryKind(path);
    return kind == EntryKind::Missing || kind == EntryKind::Folder || removeEntry(path, error);
}

void removeTree(const fs::path& path) {
    std::error_code ignored;
    if (entryKind(path) == EntryKind::Folder) {
        std::vector<fs::path> inside;
        for (fs::directory_iterator it(path, ignored), end; !ignored && it != end; it.increment(ignored)) {
            inside.push_back(it->path());
        }
        for (const fs::path& entry : inside) {
            removeTree(entry);
        }
    }
    if (entryKind(path) != EntryKind::Missing) {
        removeEntry(path, ignored);
    }
}

bool makeOwnFolder(const fs::path& path, std::error_code& error) {
    const EntryKind kind = entryKind(path);
    if (kind == EntryKind::Folder) {
        return true;
    }
    if (kind != EntryKind::Missing && !removeEntry(path, error)) {
        return false;
    }
    if (path.has_parent_path() && path.parent_path() != path) {
        std::error_code ignored; // the folder's own creation reports what went wrong
        fs::create_directories(path.parent_path(), ignored);
    }
    if (CreateDirectoryW(path.c_str(), nullptr) == 0 && entryKind(path) != EntryKind::Folder) {
        // A name that leads nowhere (a dangling link under Wine) fails here too.
        error = windowsError(GetLastError());
        return false;
    }
    return true;
}

void* createNewFile(const fs::path& path, std::error_code& error) {
    if (!removeFileOrLink(path, error)) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = windowsError(GetLastError());
    }
    return file;
}

} // namespace vlm::launcher

#endif
