// Starting and stopping children on Windows: CreateProcessW, a job for each
// build step, Ctrl+Break before the forced end.

#include "launcher/foundation/child_spawn.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/windows_error.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <windows.h>

namespace vlm::launcher {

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

} // namespace vlm::launcher
