#include "launcher/foundation/workspace_lock.h"

#include "base/text.h"
#include "launcher/foundation/paths.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "launcher.lock";

bool fail(std::string& error, const std::string& what, const char* folder, const fs::path& path,
          const std::error_code& why) {
    error = what + folder + base::shownPath(path) + ": " + why.message() + ".";
    return false;
}

} // namespace

WorkspaceLock::~WorkspaceLock() {
    release();
}

bool WorkspaceLock::acquire(const fs::path& workspace, std::string& error) {
    return take(workspace, {"the workspace folder ", ". Wait for it to end or choose another folder."},
                error);
}

bool WorkspaceLock::acquireBuildFolder(const fs::path& buildFolder, std::string& error) {
    return take(buildFolder,
                {"the source tree's build folder ",
                 ", the source tree's build folder, with another workspace. Wait for it to end."},
                error);
}

bool WorkspaceLock::take(const fs::path& workspace, const Words& words, std::string& error) {
    const auto busy = [&] {
        error = "Another build is using " + base::shownPath(workspace) + words.busy;
        return false;
    };
    release();
    std::error_code made;
    fs::create_directories(workspace, made);
    if (made || !fs::is_directory(workspace, made)) {
        return fail(error, "Cannot make ", words.folder, workspace,
                    made ? made : std::make_error_code(std::errc::not_a_directory));
    }
    const fs::path file = workspace / kLockName;
#ifdef _WIN32
    // A file opened without sharing is our lock until the handle closes.
    HANDLE opened = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) {
            return busy();
        }
        return fail(error, "Cannot write into ", words.folder, workspace,
                    std::error_code(static_cast<int>(code), std::system_category()));
    }
    handle = opened;
#else
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return fail(error, "Cannot write into ", words.folder, workspace,
                    std::error_code(errno, std::generic_category()));
    }
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int why = errno;
        release();
        if (why == EWOULDBLOCK) {
            return busy();
        }
        return fail(error, "Cannot lock ", words.folder, workspace,
                    std::error_code(why, std::generic_category()));
    }
#endif
    return true;
}

void WorkspaceLock::release() {
#ifdef _WIN32
    if (handle != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle));
        handle = nullptr;
    }
#else
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
#endif
}

} // namespace vlm::launcher
