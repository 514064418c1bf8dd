#pragma once
// One started child process as the platform starts it. On POSIX systems the
// child gets default signal handling and an empty signal mask whatever ours
// are, and a build step leads a process group of its own, so a stop reaches
// everything it started. On Windows a build step runs in a job object of its
// own, which holds everything it starts and ends with us if we die.

#include <SDL3/SDL_stdinc.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace vlm::launcher {

class ChildHandle {
public:
    ChildHandle() = default;
    // Closes our end of the output; never kills or waits.
    ~ChildHandle();
    ChildHandle(const ChildHandle&) = delete;
    ChildHandle& operator=(const ChildHandle&) = delete;

    // Starts `argv` (null-terminated) with the environment `table`. Its output and
    // errors go to a pipe that read() drains, or into the file `logFile` when given.
    // `ownGroup`: the child leads a new process group (on Windows also a job),
    // which stop() reaches.
    bool start(const std::vector<const char*>& argv, SDL_Environment* table, const std::string* logFile,
               bool ownGroup, std::string& error);

    // Up to `size` bytes of output; 0 when none is there yet. `open` turns false
    // at the end of the output.
    std::size_t read(char* into, std::size_t size, bool& open);

    // A look without waiting: true once the child has exited (or cannot be
    // waited for, `lost` then saying why).
    bool exited(int& exitCode, std::string& lost);

    // A polite request to end, or with `force` a kill: of the child's whole
    // process group when it has one, even after the child itself has ended.
    void stop(bool force);
    // True while any process of the child's group runs (always false without one);
    // zombies that wait for another parent to reap them count as ended.
    bool groupAlive() const;

private:
#ifdef _WIN32
    void* process = nullptr; // HANDLEs
    void* job = nullptr;
    void* output = nullptr;
    unsigned long processId = 0;
#else
    pid_t pid = -1;
    int output = -1;
    bool group = false;
    bool reaped = false;
#endif
};

#ifdef _WIN32
// `argv` (null entries skipped) as one Windows command line that
// CommandLineToArgvW and the C runtime read back argument by argument.
std::wstring commandLine(const std::vector<const char*>& argv);
#endif

// Hands what the log file holds from `offset` on to `take`, block by block,
// moving `offset` past it; the child may still be writing the file.
void readLogFrom(const std::string& logFile, std::uint64_t& offset,
                 const std::function<void(const char*, std::size_t)>& take);

} // namespace vlm::launcher
