// Starting and stopping children on POSIX systems: posix_spawn, process groups, signals.

#include "launcher/foundation/child_spawn.h"
#include "launcher/foundation/process_group.h"

#include <SDL3/SDL_iostream.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace vlm::launcher {

namespace {

// Frees the spawn attributes and file actions however start() ends.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Both ends close on exec, so a child started on another thread at the same
// moment cannot keep our pipe open.
bool makePipe(int ends[2]) {
#if defined(__linux__)
    return ::pipe2(ends, O_CLOEXEC) == 0;
#else
    // Without pipe2 (macOS) there is a short window; children there are rare.
    if (::pipe(ends) != 0) {
        return false;
    }
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

std::string systemReason(int code) {
    return std::generic_category().message(code);
}

} // namespace

ChildHandle::~ChildHandle() {
    if (output >= 0) {
        ::close(output);
    }
}

bool ChildHandle::start(const std::vector<const char*>& argv, SDL_Environment* table,
                        const std::string* logFile, bool ownGroup, std::string& error) {
    SpawnSetup setup;
    // A child must not inherit what we ignore (SIGPIPE makes shell pipelines in
    // build scripts see EPIPE) or block.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, flags);

    // pipeEnds[1] is what the child writes to: our pipe, or the log file.
    int pipeEnds[2] = {-1, -1};
    if (logFile != nullptr) {
        pipeEnds[1] = ::open(logFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (pipeEnds[1] < 0) {
            error = "Could not write " + *logFile + ": " + systemReason(errno);
            return false;
        }
    } else if (!makePipe(pipeEnds)) {
        error = "Could not start " + std::string(argv.front()) + ": " + systemReason(errno);
        return false;
    }
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], STDERR_FILENO);

    char** environment = table != nullptr ? SDL_GetEnvironmentVariables(table) : nullptr;
    const int failed =
        ::posix_spawnp(&pid, argv.front(), &setup.actions, &setup.attributes,
                       const_cast<char* const*>(argv.data()), environment != nullptr ? environment : environ);
    SDL_free(environment);
    if (pipeEnds[1] >= 0) {
        ::close(pipeEnds[1]);
    }
    if (failed != 0) {
        if (pipeEnds[0] >= 0) {
            ::close(pipeEnds[0]);
        }
        pid = -1;
        error = "Could not start " + std::string(argv.front()) + ": " + systemReason(failed);
        return false;
    }
    output = pipeEnds[0];
    if (output >= 0) {
        ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK);
    }
    group = ownGroup;
    return true;
}

std::size_t ChildHandle::read(char* into, std::size_t size, bool& open) {
    for (;;) {
        const ssize_t got = ::read(output, into, size);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        return 0;
    }
}

bool ChildHandle::exited(int& exitCode, std::string& lost) {
    if (reaped) {
        return true;
    }
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) {
        return false;
    }
    reaped = true;
    if (done < 0) {
        lost = systemReason(errno); // someone else reaped it, as when SIGCHLD is ignored
        exitCode = -1;
    } else if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitCode = 128 + WTERMSIG(status); // as a shell reports it, so the cause can be told
    } else {
        exitCode = -1;
    }
    return true;
}

void ChildHandle::stop(bool force) {
    const int signal = force ? SIGKILL : SIGTERM;
    if (group) {
        // The group outlives its leader while a grandchild is in it.
        ::kill(-pid, signal);
    } else if (!reaped) {
        ::kill(pid, signal);
    }
}

bool ChildHandle::groupAlive() const {
    return group && groupHasRunningProcess(pid);
}

void readLogFrom(const std::string& logFile, std::uint64_t& offset,
                 const std::function<void(const char*, std::size_t)>& take) {
    SDL_IOStream* in = SDL_IOFromFile(logFile.c_str(), "rb");
    if (in == nullptr) {
        return;
    }
    char block[4096];
    if (SDL_SeekIO(in, static_cast<Sint64>(offset), SDL_IO_SEEK_SET) == static_cast<Sint64>(offset)) {
        for (std::size_t got; (got = SDL_ReadIO(in, block, sizeof block)) > 0;) {
            offset += got;
            take(block, got);
        }
    }
    SDL_CloseIO(in);
}

} // namespace vlm::launcher
