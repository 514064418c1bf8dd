// The payload's entries copied on POSIX systems.

#include "launcher/foundation/io_retry.h"
#include "launcher/payload/payload_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Between two looks at the stop request, so a cancel never waits on a whole large file.
constexpr std::size_t kCopyStep = std::size_t{8} << 20;

bool failed(std::error_code& error, CopySide& side, CopySide where, int code) {
    error.assign(code, std::generic_category());
    side = where;
    return false;
}

// `count` bytes from `in` to `out` through a buffer. The write's own reason:
// a full disk must not pass for a read error.
bool copyThroughBuffer(int in, int out, std::size_t count, std::error_code& error, CopySide& side) {
    for (char buffer[1 << 16]; count > 0;) {
        const std::size_t want = std::min(sizeof buffer, count);
        errno = 0;
        const std::size_t got =
            moveAll(want, [&](std::size_t moved) { return ::read(in, buffer + moved, want - moved); });
        if (got != want) {
            return failed(error, side, CopySide::Payload, errno != 0 ? errno : EIO); // EIO: the file shrank
        }
        errno = 0;
        if (moveAll(got, [&](std::size_t moved) { return ::write(out, buffer + moved, got - moved); }) !=
            got) {
            return failed(error, side, CopySide::Copy, errno != 0 ? errno : ENOSPC);
        }
        count -= got;
    }
    return true;
}

// Dates the open copy; the C++ library's file clock is the system's clock only on Linux.
bool setTime(int fd, const fs::path& path, fs::file_time_type time, std::error_code& error) {
#if defined(__linux__)
    (void)path;
    const auto sinceEpoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
    const timespec times[2] = {{nanoseconds / 1000000000, nanoseconds % 1000000000},
                               {nanoseconds / 1000000000, nanoseconds % 1000000000}};
    if (::futimens(fd, times) != 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    return true;
#else
    (void)fd;
    fs::last_write_time(path, time, error);
    return !error;
#endif
}

} // namespace

// The file's bytes, mode and the given time, copied inside the kernel where it
// can (Linux); fewer system calls than the generic copy, which keeps pace with cp -a.
bool copyRegularFile(const fs::path& from, const fs::path& to, fs::file_time_type time, std::uint64_t& bytes,
                     const KeepCopying& keepGoing, std::error_code& error, CopySide& side) {
    // Never blocks: a named pipe put in the file's place is refused, not waited on.
    const Descriptor in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0) {
        return failed(error, side, CopySide::Payload, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return failed(error, side, CopySide::Payload, EINVAL);
    }
    // Whatever is in the copy's place goes first: written through, a link or a
    // hard link planted in the workspace would aim the copy elsewhere.
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) {
        return failed(error, side, CopySide::Copy, errno);
    }
    const Descriptor out{
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 07777)};
    if (out.fd < 0) {
        return failed(error, side, CopySide::Copy, errno);
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    [[maybe_unused]] bool inKernel = true;
    for (std::size_t done = 0; done < size;) {
        const std::size_t step = std::min(kCopyStep, size - done);
        std::size_t moved = 0;
#if defined(__linux__)
        if (inKernel) {
            moved = moveAll(step, [&](std::size_t part) {
                return ::copy_file_range(in.fd, nullptr, out.fd, nullptr, step - part, 0);
            });
            inKernel = moved == step; // whatever the kernel could not copy goes through a buffer
        }
#endif
        if (!copyThroughBuffer(in.fd, out.fd, step - moved, error, side)) {
            return false;
        }
        done += step;
        if (keepGoing && !keepGoing(done)) {
            return failed(error, side, CopySide::Copy, ECANCELED);
        }
    }
    // An existing file keeps its mode through O_TRUNC; give it the source's.
    if (::fchmod(out.fd, status.st_mode & 07777) != 0) {
        return failed(error, side, CopySide::Copy, errno);
    }
    if (!setTime(out.fd, to, time, error)) {
        side = CopySide::Copy;
        return false;
    }
    bytes += static_cast<std::uint64_t>(status.st_size);
    return true;
}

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
