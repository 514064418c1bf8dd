#include "launcher/child_spawn.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>

#ifdef _WIN32
#include "launcher/paths.h"
#include "launcher/windows_error.h"

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_properties.h>
#include <algorithm>
#include <string_view>
#include <system_error>
#include <windows.h>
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

#else

namespace {

std::wstring wide(std::string_view text) {
    return utf8Path(text).wstring();
}

// One argument as the C runtime and CommandLineToArgvW read it back.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring commandLine(const std::vector<const char*>& argv) {
    std::wstring line;
    for (const char* arg : argv) {
        if (arg != nullptr) {
            if (!line.empty()) {
                line += L' ';
            }
            appendQuoted(line, wide(arg));
        }
    }
    return line;
}

// "NAME=value" entries, each ended by a null, and a null after the last.
std::wstring environmentBlock(SDL_Environment* table) {
    std::wstring block;
    if (char** entries = SDL_GetEnvironmentVariables(table)) {
        for (char** entry = entries; *entry != nullptr; ++entry) {
            block += wide(*entry);
            block += L'\0';
        }
        SDL_free(entries);
    }
    block += L'\0';
    return block;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes the handles start() makes for the child once it has its copies.
struct ChildEnds {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    HANDLE errors = INVALID_HANDLE_VALUE;
    ChildEnds() = default;
    ~ChildEnds() {
        for (HANDLE end : {input, output, errors}) {
            if (end != INVALID_HANDLE_VALUE) {
                CloseHandle(end);
            }
        }
    }
    ChildEnds(const ChildEnds&) = delete;
    ChildEnds& operator=(const ChildEnds&) = delete;
};

bool inheritableCopy(HANDLE from, HANDLE& to) {
    return DuplicateHandle(GetCurrentProcess(), from, GetCurrentProcess(), &to, 0, TRUE,
                           DUPLICATE_SAME_ACCESS) != 0;
}

// A job that holds the child and all it starts, and ends them all when its last
// handle closes, even when that is because we died.
HANDLE makeJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr &&
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0) {
        CloseHandle(job);
        job = nullptr;
    }
    return job;
}

} // namespace

ChildHandle::~ChildHandle() {
    if (job != nullptr) {
        // After a normal end whatever the step left behind goes on, as on POSIX
        // systems; only our death takes it along.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        CloseHandle(job);
    }
    for (void* handle : {process, output}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
}

bool ChildHandle::start(const std::vector<const char*>& argv, SDL_Environment* table,
                        const std::string* logFile, bool ownGroup, std::string& error) {
    const std::string program(argv.front());
    ChildEnds ends;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ends.input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    if (logFile != nullptr) {
        // Shared for reading, so the follower sees the output while the child writes it.
        ends.output = CreateFileW(wide(*logFile).c_str(), GENERIC_WRITE, kShareAll, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ends.output == INVALID_HANDLE_VALUE) {
            error = "Could not write " + *logFile + ": " + windowsErrorText(GetLastError());
            return false;
        }
    } else {
        HANDLE readEnd = nullptr;
        if (CreatePipe(&readEnd, &ends.output, &inherit, 0) == 0) {
            error = "Could not start " + program + ": " + windowsErrorText(GetLastError());
            return false;
        }
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        output = readEnd;
    }
    if (ends.input == INVALID_HANDLE_VALUE || !inheritableCopy(ends.output, ends.errors)) {
        error = "Could not start " + program + ": " + windowsErrorText(GetLastError());
        return false;
    }

    // The child inherits these three handles and no other, whatever another
    // thread is starting at the same moment.
    HANDLE inherited[] = {ends.input, ends.output, ends.errors};
    SIZE_T attributeSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<char> attributeSpace(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) != 0;
    if (listed) {
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  sizeof inherited, nullptr, nullptr);
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = ends.input;
    startup.StartupInfo.hStdOutput = ends.output;
    startup.StartupInfo.hStdError = ends.errors;
    startup.lpAttributeList = listed ? attributes : nullptr;

    // A build step starts suspended, so it cannot start anything before it is in its job.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (ownGroup) {
        flags |= CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
    }
    std::wstring line = commandLine(argv);
    std::wstring environment = table != nullptr ? environmentBlock(table) : std::wstring();
    PROCESS_INFORMATION started{};
    const bool created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                                        table != nullptr ? environment.data() : nullptr, nullptr,
                                        &startup.StartupInfo, &started) != 0;
    const DWORD failure = GetLastError();
    if (listed) {
        DeleteProcThreadAttributeList(attributes);
    }
    if (!created) {
        if (output != nullptr) {
            CloseHandle(output);
            output = nullptr;
        }
        error = "Could not start " + program + ": " + windowsErrorText(failure);
        return false;
    }
    process = started.hProcess;
    processId = started.dwProcessId;
    if (ownGroup) {
        job = makeJob();
        if (job != nullptr && AssignProcessToJobObject(job, process) == 0) {
            // Without a job (an old system inside a job of its own) only the child itself can be stopped.
            CloseHandle(job);
            job = nullptr;
        }
        ResumeThread(started.hThread);
    }
    CloseHandle(started.hThread);
    return true;
}

std::size_t ChildHandle::read(char* into, std::size_t size, bool& open) {
    DWORD waiting = 0;
    if (output == nullptr || PeekNamedPipe(output, nullptr, 0, nullptr, &waiting, nullptr) == 0) {
        open = false; // the child's end closed
        return 0;
    }
    open = true;
    DWORD got = 0;
    if (waiting == 0 ||
        ReadFile(output, into, std::min<DWORD>(waiting, static_cast<DWORD>(size)), &got, nullptr) == 0) {
        return 0;
    }
    return got;
}

bool ChildHandle::exited(int& exitCode, std::string& lost) {
    const DWORD state = WaitForSingleObject(process, 0);
    if (state == WAIT_TIMEOUT) {
        return false;
    }
    DWORD code = 0;
    if (state != WAIT_OBJECT_0 || GetExitCodeProcess(process, &code) == 0) {
        lost = windowsErrorText(GetLastError());
        exitCode = -1;
        return true;
    }
    exitCode = static_cast<int>(code);
    return true;
}

void ChildHandle::stop(bool force) {
    // The polite request is a Ctrl+Break to the child's process group, which
    // reaches console programs sharing our console; without one only the forced end is left.
    if (!force && job != nullptr && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, processId) != 0) {
        return;
    }
    if (job != nullptr) {
        TerminateJobObject(job, 1);
    } else {
        TerminateProcess(process, 1);
    }
}

bool ChildHandle::groupAlive() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    return job != nullptr &&
           QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr) != 0 &&
           accounting.ActiveProcesses > 0;
}

void readLogFrom(const std::string& logFile, std::uint64_t& offset,
                 const std::function<void(const char*, std::size_t)>& take) {
    const HANDLE log = CreateFileW(wide(logFile).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    char block[4096];
    DWORD got = 0;
    if (SetFilePointerEx(log, at, nullptr, FILE_BEGIN) != 0) {
        while (ReadFile(log, block, sizeof block, &got, nullptr) != 0 && got > 0) {
            offset += got;
            take(block, got);
        }
    }
    CloseHandle(log);
}

#endif

} // namespace vlm::launcher
