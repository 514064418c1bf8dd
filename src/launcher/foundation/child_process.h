#pragma once
// Runs outside programs (CMake, Ninja, Python, the recompiler, tool probes,
// installers) with a controlled search path and environment. Arguments are a
// list, the first being the program; nothing goes through a shell. Standard
// error is merged into standard output, which arrives line by line.
// Every call blocks its thread until the child is done and starts no threads.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::launcher {

// Directories put before the inherited PATH, and variables set for children
// (a later pair for the same name wins).
struct ChildEnvironment {
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<std::string> removed = {}; // inherited variables the children must not see
};

// Receives one output line without its terminator.
using LineCallback = std::function<void(const std::string&)>;

// HOME, or USERPROFILE when HOME is unset or empty (on Windows USERPROFILE
// first); empty when neither is set.
std::string homeFolder();

// Checkout mode's extra search directories, as UTF-8 texts.
std::vector<std::string> extraToolDirs();

// The PATH text for children: each directory and the system's list separator
// (":", ";" on Windows), then the inherited PATH.
std::string joinedPath(const std::vector<std::string>& paths);

// The first regular file named `program` in the folders of a PATH text; on
// Windows also `program` with ".exe" or ".com" added.
std::optional<std::filesystem::path> findOnSearchPath(std::string_view program, std::string_view searchPath);

// Output arriving in blocks of any size, cut into lines at "\n" and "\r" (empty
// lines dropped); `pending` keeps the start of a line until its end arrives.
void appendOutput(std::string& pending, const char* data, std::size_t size, const LineCallback& onLine);
// The last line, when the output ended without a line break.
void finishOutput(const std::string& pending, const LineCallback& onLine);

// How long a stopped child has to end before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{5000};

// Output read live from a pipe. Returns the exit code (on POSIX 128 + N for a child
// ended by signal N, as a shell reports it), or -1 when the child could
// not be started or was stopped through `stop` (the error text then says why).
// The child leads a process group of its own (on Windows in a job that also
// ends it if we die): a stop asks the whole group to end and kills what is left
// of it after `stopGrace` (at once on Windows when no console carries the request).
int runProcess(const std::vector<std::string>& args, const ChildEnvironment& environment,
               const LineCallback& onLine, const std::atomic<bool>& stop, std::string& error,
               std::chrono::milliseconds stopGrace = kStopGrace);

// Output written to `logFile` and followed from there every 100 ms. A stop request
// leaves the child running ("Stopped watching.").
int runProcessToFile(const std::vector<std::string>& args, const ChildEnvironment& environment,
                     const std::filesystem::path& logFile, const LineCallback& onLine,
                     const std::atomic<bool>& stop, std::string& error);

// The first non-blank output line of a run that exits with 0; empty otherwise.
std::string probeOutput(const std::vector<std::string>& args, const ChildEnvironment& environment);

} // namespace vlm::launcher
