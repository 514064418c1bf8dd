// The payload's entries copied on POSIX systems.

#include "launcher/payload/payload_files.h"

#if defined(__linux__)
#include "launcher/foundation/io_retry.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vlm::launcher::payload_files {

namespace fs = std::filesystem;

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

#if defined(__linux__)
namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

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

void removeAll(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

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

} // namespace vlm::launcher::payload_files
