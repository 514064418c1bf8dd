#pragma once
// Shared by the tests: temporary folders, whole-file reads and writes, source
// trees, the peer data folder, looking for tools, and running a program with
// its output captured.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlm::test {

// A fresh folder below the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return root / relative; }

private:
    std::filesystem::path root;
};

// A tmpfs of `bytes` mounted on a fresh folder for the test, when the machine
// lets us mount one (as root); unmounted when destroyed.
class SmallDisk {
public:
    explicit SmallDisk(std::uint64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return isMounted; }
    const std::filesystem::path& path() const { return dir.path(); }
    // Takes all the space that is left.
    void fill() const;

private:
    TempDir dir;
    bool isMounted = false;
};

// Creates parent folders as needed.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);
#ifdef _WIN32
inline constexpr const char* kExeSuffix = ".exe";
#else
inline constexpr const char* kExeSuffix = "";
#endif

// Puts the tests' stand-in tool at `path` (with ".exe" on Windows), doing what
// `script` says (the commands are listed in fake_tool.cpp); returns the program.
std::filesystem::path writeFakeTool(const std::filesystem::path& path, const std::string& script);

// Whether the process `pid` still runs; one that ended but is not reaped does not.
bool processRuns(long pid);
// Ends the process `pid` at once (and reaps it when it is ours).
void endProcess(long pid);

// Grows `path` to `bytes` without writing them: a sparse file where the file
// system has them (on Windows asked for; the runtime's own resize stops at 2 GB).
bool growSparse(const std::filesystem::path& path, std::uint64_t bytes);

// Whether this Windows program runs under Wine, which lacks some of what
// Windows offers (a console's Ctrl+Break for a process group).
bool runsUnderWine();

// A hash file that describes an empty disc.
inline constexpr const char* kEmptyDiscHashes =
    R"({"iso": {"size": 0, "sha256": "0000000000000000000000000000000000000000000000000000000000000000"}, "files": {}})";

// The two files that make `root` a source tree: setup.py and the disc hashes.
void writeSourceTree(const std::filesystem::path& root, const std::string& hashesJson = kEmptyDiscHashes);

// ../shared/peer/<name> beside the clone, or nothing when it is absent.
std::optional<std::filesystem::path> peerDir(const std::string& name);

std::filesystem::path launcherExe();

// The executable `program` in the test's PATH, when it is installed.
std::optional<std::filesystem::path> findOnPath(const std::string& program);

struct ProgramResult {
    int exitCode = -1; // -1: did not exit normally
    std::string out;
    std::string err;
};

// Runs `args` (program first, searched on PATH) with standard input closed,
// in `workingDir` when given, with `setEnv` ("NAME=value") added to the environment.
ProgramResult runProgram(const std::vector<std::string>& args, const std::filesystem::path& workingDir = {},
                         const std::vector<std::string>& setEnv = {});

// A program running in the background with its standard output and error
// merged into one pipe, for tests that act while it runs (send it a signal).
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& args, const std::vector<std::string>& setEnv = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads output until a line containing `text` arrives; false at the end of
    // the output or after `seconds`.
    bool waitFor(const std::string& text, double seconds);
    void signal(int number);
    // Reads the rest of the output and returns the exit code (-1: killed).
    int wait();
    const std::string& output() const { return text; }
    int pid() const { return child; }

private:
    int child = -1;
    int fd = -1;
#ifdef _WIN32
    void* process = nullptr;
#endif
    std::string text;
};

// Lines of a text split at line feeds, without empty last line.
std::vector<std::string> splitLines(const std::string& text);

} // namespace vlm::test
