#include "launcher/child_spawn.h"

#include <SDL3/SDL_error.h>

#ifdef _WIN32
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_properties.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;
#endif

namespace vlm::launcher {

#ifndef _WIN32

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
    } else {
        exitCode = -1; // ended by a signal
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
    return group && ::kill(-pid, 0) == 0;
}

#else

ChildHandle::~ChildHandle() {
    SDL_DestroyProcess(process);
}

bool ChildHandle::groupAlive() const {
    return false;
}

bool ChildHandle::start(const std::vector<const char*>& argv, SDL_Environment* table,
                        const std::string* logFile, bool, std::string& error) {
    SDL_IOStream* log = nullptr;
    if (logFile != nullptr) {
        log = SDL_IOFromFile(logFile->c_str(), "w");
        if (log == nullptr) {
            error = "Could not write " + *logFile + ": " + SDL_GetError();
            return false;
        }
    }
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER,
                           const_cast<const char**>(argv.data()));
    if (table != nullptr) {
        SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ENVIRONMENT_POINTER, table);
    }
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER,
                          log != nullptr ? SDL_PROCESS_STDIO_REDIRECT : SDL_PROCESS_STDIO_APP);
    if (log != nullptr) {
        SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_POINTER, log);
    }
    SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_TO_STDOUT_BOOLEAN, true);
    process = SDL_CreateProcessWithProperties(props);
    if (process == nullptr) {
        error = "Could not start " + std::string(argv.front()) + ": " + SDL_GetError();
    }
    SDL_DestroyProperties(props);
    if (log != nullptr) {
        SDL_CloseIO(log);
    }
    return process != nullptr;
}

std::size_t ChildHandle::read(char* into, std::size_t size, bool& open) {
    SDL_IOStream* output = SDL_GetProcessOutput(process);
    if (output == nullptr) {
        open = false;
        return 0;
    }
    const std::size_t got = SDL_ReadIO(output, into, size);
    open = got > 0 || SDL_GetIOStatus(output) == SDL_IO_STATUS_NOT_READY;
    return got;
}

bool ChildHandle::exited(int& exitCode, std::string& lost) {
    if (SDL_WaitProcess(process, false, &exitCode)) {
        return true;
    }
    const char* reason = SDL_GetError();
    if (reason[0] == '\0') {
        return false;
    }
    lost = reason;
    exitCode = -1;
    return true;
}

void ChildHandle::stop(bool force) {
    // No process groups here: the child alone is asked, then killed.
    SDL_KillProcess(process, force);
}

#endif

} // namespace vlm::launcher
