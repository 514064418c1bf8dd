#include "launcher/iso_file.h"

#include "launcher/io_retry.h"

#include <cerrno>
#include <system_error>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vlm::launcher {

#if defined(__linux__)

namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

ImageFile::~ImageFile() {
    closeFd(fd);
}

bool ImageFile::open(const std::filesystem::path& path, std::string& reason) {
    closeFd(fd);
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::generic_category().message(errno);
        return false;
    }
    return true;
}

std::size_t ImageFile::readAt(std::uint64_t offset, char* into, std::size_t count) {
    return moveAll(count, [&](std::size_t done) {
        return ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
    });
}

OutputFile::~OutputFile() {
    closeFd(fd);
}

bool OutputFile::create(const std::filesystem::path& path) {
    closeFd(fd);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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

std::size_t copyInKernel(ImageFile& image, std::uint64_t offset, OutputFile& out, std::size_t count) {
    // Any error (EXDEV, ENOSYS, EINVAL, ...) leaves the rest to the buffer, which
    // reports a real read or write failure in its own terms.
    auto from = static_cast<off_t>(offset);
    return moveAll(count, [&](std::size_t done) {
        return ::copy_file_range(image.fd, &from, out.fd, nullptr, count - done, 0);
    });
}

#else

ImageFile::~ImageFile() = default;

bool ImageFile::open(const std::filesystem::path& path, std::string& reason) {
    stream.close();
    errno = 0;
    stream.open(path, std::ios::binary);
    if (!stream) {
        reason = std::generic_category().message(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

std::size_t ImageFile::readAt(std::uint64_t offset, char* into, std::size_t count) {
    stream.clear();
    if (!stream.seekg(static_cast<std::streamoff>(offset))) {
        return 0;
    }
    stream.read(into, static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(stream.gcount());
}

OutputFile::~OutputFile() = default;

bool OutputFile::create(const std::filesystem::path& path) {
    stream.close();
    stream.clear();
    stream.open(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(stream);
}

bool OutputFile::write(const char* bytes, std::size_t count) {
    return static_cast<bool>(stream.write(bytes, static_cast<std::streamsize>(count)));
}

bool OutputFile::close() {
    stream.close();
    return static_cast<bool>(stream);
}

std::size_t copyInKernel(ImageFile&, std::uint64_t, OutputFile&, std::size_t) {
    return 0;
}

#endif

} // namespace vlm::launcher
