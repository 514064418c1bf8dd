#pragma once
// An advisory lock on a workspace, held for one run, so that a second launcher
// building into the same folder stops at once instead of undoing the first's work.
// A checkout's build folder, which runs with different workspaces share, is
// locked the same way.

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
    // The same for the source tree's build folder, in words that name it.
    bool acquireBuildFolder(const std::filesystem::path& buildFolder, std::string& error);
    void release();

private:
    // What the user is told about the folder.
    struct Words {
        const char* folder; // "the workspace folder "
        const char* busy;   // after the path when another run holds it
    };
    bool take(const std::filesystem::path& folder, const Words& words, std::string& error);

#ifdef _WIN32
    void* handle = nullptr;
#else
    int fd = -1;
#endif
};

} // namespace vlm::launcher
