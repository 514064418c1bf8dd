// A stand-in for the tools the launcher runs (cmake, ninja, python3, installers),
// the same program on every platform. A test copies it to the name it needs and
// writes what it should do beside it, in NAME.fake (test::writeFakeTool):
//
//   commands, one a line or separated by ";":
//     print WORD...        the words and a line break on standard output
//     write WORD...        the same without the line break
//     error WORD...        a line on standard error
//     exit CODE            ends with CODE (the end of the script is exit 0)
//     sleep SECONDS        waits (fractions allowed)
//     count FROM TO        the numbers FROM..TO, a line each
//     repeat N TEXT        TEXT N times, no line break
//     stdin                copies standard input to standard output
//     env                  every environment variable, a line each
//     pid FILE             writes this process's id into FILE
//     touch FILE...        empty files, with their folders
//     numbered PATTERN N   empty files PATTERN with "#" replaced by 0..N-1
//     wait-for FILE        waits until FILE exists
//     take FILE            waits until FILE exists, then removes it (a gate)
//     append FILE WORD...  adds the words as a line to FILE
//     ignore-stop          a polite stop no longer ends it (SIGTERM, Ctrl+Break)
//     spawn FILE [ignore-stop]  starts a copy of itself that sleeps 300 s, its id in FILE
//     close-output         closes standard output and error
//     if A = B / if A != B the rest of the line runs only when it holds
//   words: separated by blanks; "..." keeps blanks and reads \n \r \t \\ \" \$;
//   '...' is taken as it stands (paths: Windows separators stay);
//   $1..$9 are the arguments, $* all of them, $$ the process id, ${NAME} a variable.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h> // CommandLineToArgvW too
#else
#include <csignal>
#include <spawn.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kSleeperMode = "--fake-tool-sleeper";

// --- what differs between platforms ---------------------------------------

// Scripts, arguments and output are UTF-8 everywhere.
#ifdef _WIN32
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

fs::path pathOf(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    out.pop_back();
    return out;
}
#else
fs::path pathOf(const std::string& text) {
    return text;
}
#endif

fs::path ownPath() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return buffer;
#elif defined(__APPLE__)
    char buffer[4096];
    std::uint32_t size = sizeof buffer;
    return _NSGetExecutablePath(buffer, &size) == 0 ? fs::path(buffer) : fs::path();
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

long processId() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(utf8(wide[i]));
    }
    LocalFree(wide);
    return args;
#else
    return {argv, argv + argc};
#endif
}

std::vector<std::string> environmentLines() {
    std::vector<std::string> lines;
#ifdef _WIN32
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        if (entry[0] != L'=') { // the hidden per-drive folders
            lines.push_back(utf8(entry));
        }
    }
    FreeEnvironmentStringsW(block);
#else
    for (char** entry = environ; *entry != nullptr; ++entry) {
        lines.emplace_back(*entry);
    }
#endif
    return lines;
}

#ifdef _WIN32
BOOL WINAPI ignoreBreak(DWORD) {
    return TRUE;
}
#endif

void ignoreStop() {
#ifdef _WIN32
    SetConsoleCtrlHandler(ignoreBreak, TRUE);
#else
    std::signal(SIGTERM, SIG_IGN);
#endif
}

// Starts this program again as a sleeper that shares our output and process group.
std::optional<long> spawnSleeper(bool stubborn) {
    const fs::path self = ownPath();
#ifdef _WIN32
    std::wstring line = L"\"" + self.wstring() + L"\" " + fs::path(kSleeperMode).wstring();
    if (stubborn) {
        line += L" ignore-stop";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return std::nullopt;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(process.dwProcessId);
#else
    std::string program = self.string();
    std::string mode = kSleeperMode;
    std::string stubbornWord = "ignore-stop";
    std::vector<char*> argv = {program.data(), mode.data()};
    if (stubborn) {
        argv.push_back(stubbornWord.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    return static_cast<long>(pid);
#endif
}

void closeOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    _close(1);
    _close(2);
#else
    ::close(1);
    ::close(2);
#endif
}

// --- the script -----------------------------------------------------------------

std::string variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

class Script {
public:
    explicit Script(std::vector<std::string> args) : args(std::move(args)) {}

    // A line's commands, each a list of words.
    std::vector<std::vector<std::string>> parseLine(const std::string& line) const {
        std::vector<std::vector<std::string>> commands(1);
        std::size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == ';') {
                commands.emplace_back();
                ++i;
            } else {
                commands.back().push_back(word(line, i));
            }
        }
        std::erase_if(commands, [](const auto& command) { return command.empty(); });
        return commands;
    }

private:
    std::string word(const std::string& line, std::size_t& i) const {
        std::string out;
        bool quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t' || c == ';' || c == '\r')) {
                break;
            }
            ++i;
            const std::size_t closing = line.find('\'', i);
            if (c == '\'' && !quoted && closing != std::string::npos) {
                out += line.substr(i, closing - i);
                i = closing + 1;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && quoted && i < line.size()) {
                out += escaped(line[i++]);
            } else if (c == '$' && i < line.size()) {
                out += substitution(line, i);
            } else {
                out += c;
            }
        }
        return out;
    }

    static char escaped(char c) {
        switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return c;
        }
    }

    std::string substitution(const std::string& line, std::size_t& i) const {
        const char c = line[i++];
        if (c >= '1' && c <= '9') {
            const std::size_t index = static_cast<std::size_t>(c - '0');
            return index < args.size() ? args[index] : "";
        }
        if (c == '*') {
            std::string all;
            for (std::size_t a = 1; a < args.size(); ++a) {
                all += (a > 1 ? " " : "") + args[a];
            }
            return all;
        }
        if (c == '$') {
            return std::to_string(processId());
        }
        const std::size_t end = line.find('}', i);
        if (c == '{' && end != std::string::npos) {
            const std::string name = line.substr(i, end - i);
            i = end + 1;
            return variable(name);
        }
        --i;
        return "$";
    }

    std::vector<std::string> args;
};

std::string joined(const std::vector<std::string>& words, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        text += (i > from ? " " : "") + words[i];
    }
    return text;
}

void touch(const fs::path& file) {
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    std::ofstream{file, std::ios::app};
}

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string word(const std::vector<std::string>& command, std::size_t index) {
    return index < command.size() ? command[index] : "";
}

// Runs one command; an exit code when the tool ends with it.
std::optional<int> run(const std::vector<std::string>& command) {
    const std::string& name = command[0];
    const auto number = [&](std::size_t index) {
        return std::atof(word(command, index).c_str());
    };
    if (name == "print" || name == "write") {
        std::fputs((joined(command, 1) + (name == "print" ? "\n" : "")).c_str(), stdout);
    } else if (name == "error") {
        std::fputs((joined(command, 1) + "\n").c_str(), stderr);
    } else if (name == "exit") {
        return static_cast<int>(number(1));
    } else if (name == "sleep") {
        sleepFor(number(1));
    } else if (name == "count") {
        for (long n = static_cast<long>(number(1)); n <= static_cast<long>(number(2)); ++n) {
            std::printf("%ld\n", n);
        }
    } else if (name == "repeat") {
        for (long n = static_cast<long>(number(1)); n > 0; --n) {
            std::fputs(word(command, 2).c_str(), stdout);
        }
    } else if (name == "stdin") {
        for (int c = std::getchar(); c != EOF; c = std::getchar()) {
            std::putchar(c);
        }
    } else if (name == "env") {
        for (const std::string& line : environmentLines()) {
            std::puts(line.c_str());
        }
    } else if (name == "pid") {
        std::ofstream(pathOf(word(command, 1))) << processId();
    } else if (name == "touch") {
        for (std::size_t i = 1; i < command.size(); ++i) {
            touch(pathOf(command[i]));
        }
    } else if (name == "numbered") {
        const std::string pattern = word(command, 1);
        const std::size_t hash = pattern.find('#');
        for (long n = 0; n < static_cast<long>(number(2)) && hash != std::string::npos; ++n) {
            touch(pathOf(pattern.substr(0, hash) + std::to_string(n) + pattern.substr(hash + 1)));
        }
    } else if (name == "wait-for") {
        while (!fs::exists(pathOf(word(command, 1)))) {
            sleepFor(0.01);
        }
    } else if (name == "take") {
        const fs::path gate = pathOf(word(command, 1));
        std::error_code error;
        while (!fs::remove(gate, error)) {
            sleepFor(0.01);
        }
    } else if (name == "append") {
        std::ofstream(pathOf(word(command, 1)), std::ios::app) << joined(command, 2) << '\n';
    } else if (name == "ignore-stop") {
        ignoreStop();
    } else if (name == "spawn") {
        const std::optional<long> child = spawnSleeper(word(command, 2) == "ignore-stop");
        if (!child) {
            std::fputs("fake tool: could not start the sleeper\n", stderr);
            return 98;
        }
        std::ofstream(pathOf(word(command, 1))) << *child;
    } else if (name == "close-output") {
        closeOutput();
    } else {
        std::fprintf(stderr, "fake tool: unknown command %s\n", name.c_str());
        return 99;
    }
    return std::nullopt;
}

bool holds(const std::vector<std::string>& condition) {
    const std::string op = word(condition, 2);
    return op == "=" ? word(condition, 1) == word(condition, 3) : word(condition, 1) != word(condition, 3);
}

int runScript(const Script& script, std::istream& text) {
    for (std::string line; std::getline(text, line);) {
        for (const std::vector<std::string>& command : script.parseLine(line)) {
            if (command[0] == "if") {
                if (!holds(command)) {
                    break;
                }
                continue;
            }
            const std::optional<int> code = run(command);
            std::fflush(stdout);
            std::fflush(stderr);
            if (code) {
                return *code;
            }
        }
    }
    return 0;
}

// NAME.fake beside the program, without a Windows program's ".exe".
fs::path scriptPath() {
    fs::path self = ownPath();
    if (self.extension() == ".exe") {
        self.replace_extension();
    }
    self += ".fake";
    return self;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); // the script's bytes as written, no CR added
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    const std::vector<std::string> args = arguments(argc, argv);
    if (args.size() > 1 && args[1] == kSleeperMode) {
        if (args.size() > 2) {
            ignoreStop();
        }
        sleepFor(300);
        return 0;
    }
    std::ifstream text(scriptPath(), std::ios::binary);
    if (!text) {
        std::fprintf(stderr, "fake tool: no script at %s\n", scriptPath().string().c_str());
        return 97;
    }
    return runScript(Script(args), text);
}
