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

bool OwnFolder::open(const fs::path& path, bool create, std::string& reason) {
    where = path;
    return handle.openOwn(path, create, reason);
}

bool OwnFolder::child(const OwnFolder& parent, const fs::path& name, bool create, std::string& reason) {
    where = parent.where / name;
    return handle.child(parent.handle, name.native(), create, reason);
}

bool OwnFolder::has(const fs::path& name) const {
    struct stat status {};
    return ::fstatat(handle.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<fs::path> OwnFolder::names() const {
    const std::vector<std::string> found = handle.entryNames();
    return {found.begin(), found.end()};
}

void OwnFolder::remove(const fs::path& name) const {
    handle.removeEntry(name.native());
}

std::string OwnFolder::readText(const fs::path& name) const {
    constexpr std::size_t kLongest = 4096; // a marker or a stamp
    std::string ignored;
    const Descriptor file{handle.openFile(name.native(), ignored)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    std::string text(kLongest, '\0');
    text.resize(moveAll(text.size(), [&](std::size_t done) {
        return ::read(file.fd, text.data() + done, text.size() - done);
    }));
    return text;
}

void OwnFolder::writeText(const fs::path& name, const std::string& text) const {
    const Descriptor file{handle.createFile(name.native(), 0666)};
    if (file.fd >= 0) {
        moveAll(text.size(),
                [&](std::size_t done) { return ::write(file.fd, text.data() + done, text.size() - done); });
    }
}

bool OwnFolder::copyLink(const fs::path& from, const fs::path& name, std::error_code& error) const {
    const fs::path leadsTo = fs::read_symlink(from, error);
    if (error) {
        return false;
    }
    remove(name);
    if (::symlinkat(leadsTo.c_str(), handle.descriptor(), name.c_str()) != 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    return true;
}

// The file's bytes, mode and the given time, copied inside the kernel where it
// can (Linux); fewer system calls than the generic copy, which keeps pace with cp -a.
bool OwnFolder::copyFile(const fs::path& from, const fs::path& name, fs::file_time_type time,
                         std::uint64_t& bytes, const KeepCopying& keepGoing, std::error_code& error,
                         CopySide& side) const {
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
    const Descriptor out{handle.createFile(name.native(), status.st_mode & 07777)};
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
    // The mode asked for at creation is cut by the umask; give the copy the source's.
    if (::fchmod(out.fd, status.st_mode & 07777) != 0) {
        return failed(error, side, CopySide::Copy, errno);
    }
    if (!setTime(out.fd, where / name, time, error)) {
        side = CopySide::Copy;
        return false;
    }
    bytes += static_cast<std::uint64_t>(status.st_size);
    return true;
}

} // namespace vlm::launcher::payload_files
