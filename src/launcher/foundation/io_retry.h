#pragma once
// The loop around the system's read, write and copy calls on POSIX systems: a call may
// move fewer bytes than asked for, or be interrupted before it moves any.

#ifndef _WIN32

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

namespace vlm::launcher {

// Calls `step` with the bytes moved so far until `count` have moved, retrying
// after an interruption; stops at the end of the data or at an error, which
// errno then names. Returns the bytes moved.
template <typename Step>
std::size_t moveAll(std::size_t count, Step step) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace vlm::launcher

#endif
