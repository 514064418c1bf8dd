#pragma once
// An advisory lock on a workspace, held for one run, so that a second launcher
// building into the same folder stops at once instead of undoing the first's work.

#include <filesystem>
#include <string>

namespace vlm::launcher {

class WorkspaceLock {
public:
    WorkspaceLock() = default;
    ~WorkspaceLock();
    WorkspaceLock(const WorkspaceLock&) = delete;
    WorkspaceLock& operator=(const WorkspaceLock&) = delete;

    // Creates the folder when needed and takes its lock; false with the reason
    // when the folder cannot be made or written, or another run holds the lock.
    bool acquire(const std::filesystem::path& workspace, std::string& error);
    void release();

private:
#ifdef _WIN32
    void* handle = nullptr;
#else
    int fd = -1;
#endif
};

} // namespace vlm::launcher
