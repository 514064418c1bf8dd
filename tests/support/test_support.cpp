#include "support/test_support.h"

#include "launcher/foundation/source_tree.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#ifdef __linux__
#include <sys/mount.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace vlm::test {

namespace fs = std::filesystem;

#ifndef _WIN32
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vlm-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(root, ignored);
}

#ifdef __linux__
SmallDisk::SmallDisk(std::uint64_t bytes) {
    const std::string size = "size=" + std::to_string(bytes);
    isMounted = ::mount("vlm-test", dir.path().c_str(), "tmpfs", 0, size.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    if (isMounted) {
        ::umount2(dir.path().c_str(), MNT_DETACH);
    }
}

void SmallDisk::fill() const {
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string block(65536, 'x');
    for (std::size_t piece : {block.size(), std::size_t{1}}) {
        while (::write(fd, block.data(), piece) > 0) {
        }
    }
    ::close(fd);
}
#else
// Only Linux lets a test mount a small file system; the tests that need one skip elsewhere.
SmallDisk::SmallDisk(std::uint64_t) {}
SmallDisk::~SmallDisk() = default;
void SmallDisk::fill() const {}
#endif

void writeFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path writeFakeTool(const fs::path& path, const std::string& script) {
    fs::path program = path;
    program += kExeSuffix;
    fs::path scriptFile = path;
    scriptFile += ".fake";
    writeFile(scriptFile, script);
    fs::copy_file(VLM_FAKE_TOOL_EXE, program, fs::copy_options::overwrite_existing);
    return program;
}

std::optional<fs::path> peerDir(const std::string& name) {
    const fs::path dir = fs::path(VLM_PEER_DIR) / name;
    std::error_code ignored;
    if (fs::is_directory(dir, ignored)) {
        return dir;
    }
    return std::nullopt;
}

void writeSourceTree(const fs::path& root, const std::string& hashesJson) {
    writeFile(root / "setup.py", "");
    writeFile(launcher::hashesPath(root), hashesJson);
}

fs::path launcherExe() {
    return VLM_LAUNCHER_EXE;
}

#ifndef _WIN32
bool processRuns(long pid) {
#ifdef __linux__
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    return status.find("\nState:\t") != std::string::npos && status.find("\nState:\tZ") == std::string::npos;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
#endif
}

bool runsUnderWine() {
    return false;
}

bool growSparse(const fs::path& path, std::uint64_t bytes) {
    std::error_code error;
    fs::resize_file(path, bytes, error);
    return !error;
}

void endProcess(long pid) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

std::optional<fs::path> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (!dirs.empty()) {
        const std::size_t end = std::min(dirs.find(':'), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(0, end)) / program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        dirs.remove_prefix(std::min(end + 1, dirs.size()));
    }
    return std::nullopt;
}

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) {
        out.push_back(t.data());
    }
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& setEnv) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    for (const std::string& assignment : setEnv) {
        const std::string name = assignment.substr(0, assignment.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
        environment.push_back(assignment);
    }
    return environment;
}

// Starts `args` with standard input closed and standard output and error on the
// write ends given; `readEnds` are closed in the child. Returns the child, or -1.
pid_t spawnChild(const std::vector<std::string>& args, const fs::path& workingDir,
                 const std::vector<std::string>& setEnv, int outFd, int errFd,
                 std::initializer_list<int> readEnds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    for (const int fd : readEnds) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (!workingDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    }
    std::vector<std::string> environment = environmentWith(setEnv);
    std::vector<char*> envp = pointers(environment);
    std::vector<std::string> argCopies = args;
    std::vector<char*> argv = pointers(argCopies);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& args, const fs::path& workingDir,
                         const std::vector<std::string>& setEnv) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = spawnChild(args, workingDir, setEnv, outPipe[1], errPipe[1], {outPipe[0], errPipe[0]});
    close(outPipe[1]);
    close(errPipe[1]);

    ProgramResult result;
    if (pid > 0) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        int open = 2;
        while (open > 0) {
            if (poll(fds, 2, -1) < 0) {
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                    const std::size_t before = i == 0 ? result.out.size() : result.err.size();
                    drain(fds[i].fd, i == 0 ? result.out : result.err);
                    const std::size_t after = i == 0 ? result.out.size() : result.err.size();
                    if (after == before) {
                        fds[i].fd = -1;
                        --open;
                    }
                }
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args, const std::vector<std::string>& setEnv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    child = spawnChild(args, {}, setEnv, pipeFds[1], pipeFds[1], {pipeFds[0]});
    close(pipeFds[1]);
    fd = pipeFds[0];
}

RunningProgram::~RunningProgram() {
    if (child > 0) {
        kill(child, SIGKILL);
        wait();
    }
    if (fd >= 0) {
        close(fd);
    }
}

bool RunningProgram::waitFor(const std::string& wanted, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::size_t searched = 0;
    while (true) {
        const std::size_t found = text.find(wanted, searched);
        if (found != std::string::npos) {
            return true;
        }
        searched = text.size() > wanted.size() ? text.size() - wanted.size() : 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fd < 0) {
            return false;
        }
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        const std::size_t before = text.size();
        drain(fd, text);
        if (text.size() == before) {
            return text.find(wanted, searched) != std::string::npos;
        }
    }
}

void RunningProgram::signal(int number) {
    if (child > 0) {
        kill(child, number);
    }
}

int RunningProgram::wait() {
    if (child <= 0) {
        return -1;
    }
    while (fd >= 0) {
        const std::size_t before = text.size();
        drain(fd, text);
        if (text.size() == before) {
            break;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace vlm::test
