// The Windows side of the test support: temporary folders and running programs.
#ifdef _WIN32
#include "launcher/foundation/child_spawn.h"
#include "launcher/foundation/paths.h"
#include "support/test_support.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <windows.h>

namespace vlm::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("vlm-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            root = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

bool processRuns(long pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return false;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

bool runsUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool growSparse(const fs::path& path, std::uint64_t bytes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD ignored = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(bytes);
    const bool grown = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return grown;
}

void endProcess(long pid) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process != nullptr) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

std::optional<fs::path> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (!dirs.empty()) {
        const std::size_t end = std::min(dirs.find(';'), dirs.size());
        const fs::path folder = launcher::utf8Path(dirs.substr(0, end));
        dirs.remove_prefix(std::min(end + 1, dirs.size()));
        for (const char* extension : {".exe", ""}) {
            const fs::path candidate = folder / launcher::utf8Path(program + extension);
            std::error_code ignored;
            if (!folder.empty() && fs::is_regular_file(candidate, ignored)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

namespace {

std::wstring wide(std::string_view text) {
    return launcher::utf8Path(text).wstring();
}

// Our environment with `setEnv` replacing variables of the same name (in any case).
std::wstring environmentBlock(const std::vector<std::string>& setEnv) {
    std::vector<std::wstring> entries;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
            entries.emplace_back(entry);
        }
        FreeEnvironmentStringsW(own);
    }
    for (const std::string& assignment : setEnv) {
        const std::wstring added = wide(assignment);
        const std::wstring name = added.substr(0, added.find(L'=') + 1);
        std::erase_if(entries, [&](const std::wstring& e) {
            return e.size() >= name.size() && _wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0;
        });
        entries.push_back(added);
    }
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

Pipe inheritablePipe() {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    Pipe pipe;
    if (!CreatePipe(&pipe.read, &pipe.write, &attributes, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// Starts `args` with standard input closed and output and error on the handles
// given; the process handle, or null.
HANDLE spawnChild(const std::vector<std::string>& args, const fs::path& workingDir,
                  const std::vector<std::string>& setEnv, HANDLE out, HANDLE err) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::wstring line = launcher::commandLine(argv);
    std::wstring environment = environmentBlock(setEnv);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    HANDLE none = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    const std::wstring folder = workingDir.wstring();
    const bool started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &info) != 0;
    CloseHandle(none);
    if (!started) {
        return nullptr;
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

// Console programs write "\r\n" in text mode; the tests compare lines.
void appendOutput(std::string& into, const char* data, DWORD size) {
    const bool splitEnd = !into.empty() && into.back() == '\r';
    into.append(data, size);
    std::size_t from = splitEnd ? into.size() - size - 1 : into.size() - size;
    for (std::size_t at; (at = into.find("\r\n", from)) != std::string::npos; from = at) {
        into.erase(at, 1);
    }
}

void readAll(HANDLE from, std::string& into) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        appendOutput(into, buffer, got);
    }
}

int exitCodeOf(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& args, const fs::path& workingDir,
                         const std::vector<std::string>& setEnv) {
    const Pipe out = inheritablePipe();
    const Pipe err = inheritablePipe();
    HANDLE process = spawnChild(args, workingDir, setEnv, out.write, err.write);
    CloseHandle(out.write);
    CloseHandle(err.write);
    ProgramResult result;
    if (process != nullptr) {
        std::thread errors([&] { readAll(err.read, result.err); });
        readAll(out.read, result.out);
        errors.join();
        result.exitCode = exitCodeOf(process);
    }
    CloseHandle(out.read);
    CloseHandle(err.read);
    return result;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args, const std::vector<std::string>& setEnv) {
    const Pipe output = inheritablePipe();
    process = spawnChild(args, {}, setEnv, output.write, output.write);
    CloseHandle(output.write);
    fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(output.read), _O_RDONLY | _O_BINARY);
    if (process != nullptr) {
        child = static_cast<int>(GetProcessId(process));
    }
}

RunningProgram::~RunningProgram() {
    if (process != nullptr) {
        TerminateProcess(process, 1);
        wait();
    }
    if (fd >= 0) {
        _close(fd);
    }
}

namespace {

// Appends what the pipe holds without blocking; false once it is closed.
bool drainAvailable(int fd, std::string& into) {
    const auto pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        return false;
    }
    while (available > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) {
            return false;
        }
        appendOutput(into, buffer, got);
        available -= got;
    }
    return true;
}

} // namespace

bool RunningProgram::waitFor(const std::string& wanted, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (text.find(wanted) == std::string::npos) {
        if (fd < 0 || std::chrono::steady_clock::now() >= deadline || !drainAvailable(fd, text)) {
            return text.find(wanted) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void RunningProgram::signal(int) {
    // Windows has no signals to send; any of them ends the program here.
    if (process != nullptr) {
        TerminateProcess(process, static_cast<UINT>(-1));
    }
}

int RunningProgram::wait() {
    if (process == nullptr) {
        return -1;
    }
    if (fd >= 0) {
        readAll(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), text);
    }
    const int code = exitCodeOf(process);
    process = nullptr;
    child = -1;
    return code;
}

} // namespace vlm::test
#endif
