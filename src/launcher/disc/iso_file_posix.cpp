// The disc image's files on POSIX systems: descriptors, opened relative to folders without following links.

#include "launcher/disc/iso_file.h"
#include "launcher/foundation/io_retry.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vlm::launcher {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

FileIdentity identityOf(const struct stat& status) {
#if defined(__APPLE__)
    const auto& modified = status.st_mtimespec;
#else
    const auto& modified = status.st_mtim;
#endif
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec};
}

} // namespace

ImageFile::~ImageFile() {
    closeFd(fd);
}

bool ImageFile::open(const std::filesystem::path& path, std::string& reason) {
    // Without O_NONBLOCK the open of a named pipe waits for a writer that never comes.
    return adopt(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), reason);
}

bool ImageFile::openIn(const FolderHandle& folder, std::string_view name, std::string& reason) {
    closeFd(fd);
    const int opened = folder.openFile(name, reason);
    return opened >= 0 && adopt(opened, reason);
}

bool ImageFile::adopt(int descriptor, std::string& reason) {
    closeFd(fd);
    if (descriptor < 0) {
        reason = std::generic_category().message(errno);
        return false;
    }
    fd = descriptor;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reason = std::generic_category().message(errno);
        closeFd(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = notAFileReason(status.st_mode);
        closeFd(fd);
        return false;
    }
    // Reads of a regular file never block anyway; clear the flag for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened = identityOf(status);
    return true;
}

FileIdentity ImageFile::current() const {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? identityOf(status) : FileIdentity{};
}

std::size_t ImageFile::readAt(std::uint64_t offset, char* into, std::size_t count) {
    return moveAll(count, [&](std::size_t done) {
        return ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
    });
}

OutputFile::~OutputFile() {
    closeFd(fd);
}

bool OutputFile::createIn(const FolderHandle& folder, std::string_view name) {
    closeFd(fd);
    fd = folder.createFile(name, 0666);
    return fd >= 0;
}

bool OutputFile::write(const char* bytes, std::size_t count) {
    return moveAll(count, [&](std::size_t done) { return ::write(fd, bytes + done, count - done); }) == count;
}

bool OutputFile::close() {
    // Some file systems (NFS, FUSE) report a failed write only here.
    const bool closed = ::close(fd) == 0;
    fd = -1;
    return closed;
}

bool ReadFolder::open(const std::filesystem::path& path, std::string& reason) {
    return root.openOwn(path, false, reason);
}

bool ReadFolder::openFile(std::string_view relative, ImageFile& file, std::string& reason) const {
    const auto [parent, name] = splitLastName(relative);
    FolderHandle folder;
    return folder.below(root, parent, false, reason) && file.openIn(folder, name, reason);
}

std::size_t copyInKernel(ImageFile& image, std::uint64_t offset, OutputFile& out, std::size_t count) {
#if defined(__linux__)
    // Any error (EXDEV, ENOSYS, EINVAL, ...) leaves the rest to the buffer, which
    // reports a real read or write failure in its own terms.
    auto from = static_cast<off_t>(offset);
    return moveAll(count, [&](std::size_t done) {
        return ::copy_file_range(image.fd, &from, out.fd, nullptr, count - done, 0);
    });
#else
    (void)image, (void)offset, (void)out, (void)count;
    return 0;
#endif
}

} // namespace vlm::launcher
