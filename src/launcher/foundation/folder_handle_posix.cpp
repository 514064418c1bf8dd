// Folders reached a name at a time through descriptors (openat and friends).

#include "launcher/foundation/folder_handle_posix.h"

#include "base/user_file.h"

#include <cerrno>
#include <dirent.h>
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

std::vector<std::string> FolderHandle::entryNames() const {
    std::vector<std::string> names;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // closedir closes it, not ours
    DIR* folder = own >= 0 ? ::fdopendir(own) : nullptr;
    if (folder == nullptr) {
        if (own >= 0) {
            ::close(own);
        }
        return names;
    }
    ::rewinddir(folder); // a duplicate shares the position of an earlier listing
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(folder);
    return names;
}

void FolderHandle::removeEntry(std::string_view name) const {
    const std::string leaf(name);
    if (::unlinkat(fd, leaf.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) {
        return; // gone, missing, or not ours to remove
    }
    FolderHandle inside;
    std::string ignored;
    if (inside.child(*this, name, false, ignored)) {
        for (const std::string& entry : inside.entryNames()) {
            inside.removeEntry(entry);
        }
    }
    ::unlinkat(fd, leaf.c_str(), AT_REMOVEDIR);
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
    return base::notAFileReason(mode) + (device ? "; make an image file of the disc first" : "");
}

} // namespace vlm::launcher
