#include "launcher/foundation/child_process.h"

#include "launcher/foundation/child_process_platform.h"
#include "launcher/foundation/child_spawn.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/progress.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_properties.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_timer.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

namespace vlm::launcher {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 4096;
constexpr Uint32 kPipeIdleMs = 5;
constexpr Uint32 kLogPollMs = 100;

// Lets a unique_ptr own an SDL environment table.
struct EnvironmentDeleter {
    void operator()(SDL_Environment* table) const { SDL_DestroyEnvironment(table); }
};
using EnvironmentTable = std::unique_ptr<SDL_Environment, EnvironmentDeleter>;

// SDL makes some globals on first use: the copy of our environment without any
// lock, the property registry and the error slot behind atomics that thread
// checkers cannot see. Make them once, on whichever thread comes first, since the
// pipeline and the tool check start children at the same time.
void prepareSdl() {
    [[maybe_unused]] static const bool prepared = [] {
        SDL_GetEnvironment();
        SDL_DestroyProperties(SDL_CreateProperties());
        SDL_ClearError();
        return true;
    }();
}

SDL_Environment* ownEnvironment() {
    prepareSdl();
    return SDL_GetEnvironment();
}

std::vector<std::string> spellings(SDL_Environment* table, std::string_view name) {
    std::vector<std::string> names;
    char** entries = SDL_GetEnvironmentVariables(table);
    if (entries == nullptr) {
        return names;
    }
    for (char** entry = entries; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view key = text.substr(0, text.find('='));
        if (platform_child::sameVariableName(key, name)) {
            names.emplace_back(key);
        }
    }
    SDL_free(entries);
    return names;
}

void setVariable(SDL_Environment* table, const std::string& name, const std::string& value) {
    const std::vector<std::string> existing = spellings(table, name);
    for (const std::string& spelling : existing) {
        SDL_UnsetEnvironmentVariable(table, spelling.c_str());
    }
    const std::string& key = existing.empty() ? name : existing.front();
    SDL_SetEnvironmentVariable(table, key.c_str(), value.c_str(), true);
}

// The program found in the search path, or the bare name for the system's own
// lookup. Names with a folder part are used as they stand.
std::string resolveProgram(const std::string& program, std::string_view searchPath) {
    if (program.find_first_of("/\\") != std::string::npos) {
        return program;
    }
    const std::optional<fs::path> found = findOnSearchPath(program, searchPath);
    return found ? pathUtf8(*found) : program;
}

// `logFile` null: the child writes into a pipe that the handle reads.
bool spawn(ChildHandle& child, const std::vector<std::string>& args, const ChildEnvironment& environment,
           const std::string* logFile, bool ownGroup, std::string& error) {
    if (args.empty()) {
        error = "Nothing to run.";
        return false;
    }
    prepareSdl();
    const std::string searchPath = joinedPath(environment.paths);
    const std::string program = resolveProgram(args.front(), searchPath);
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program.c_str());
    for (std::size_t i = 1; i < args.size(); ++i) {
        argv.push_back(args[i].c_str());
    }
    argv.push_back(nullptr);

    // Without a copy of our environment the child simply inherits it.
    const EnvironmentTable table(SDL_CreateEnvironment(true));
    if (table) {
        setVariable(table.get(), "PATH", searchPath);
        for (const std::string& name : environment.removed) {
            for (const std::string& spelling : spellings(table.get(), name)) {
                SDL_UnsetEnvironmentVariable(table.get(), spelling.c_str());
            }
        }
        for (const auto& [name, value] : environment.variables) {
            setVariable(table.get(), name, value);
        }
    }
    if (child.start(argv, table.get(), logFile, ownGroup, error)) {
        return true;
    }
    // Name the program as the caller gave it, not as it was found.
    if (const std::string found = "Could not start " + program; error.starts_with(found)) {
        error = "Could not start " + args.front() + error.substr(found.size());
    }
    return false;
}

void takeLines(std::string& pending, const LineCallback& onLine) {
    std::size_t lineStart = 0;
    for (std::size_t end = pending.find_first_of("\r\n"); end != std::string::npos;
         end = pending.find_first_of("\r\n", lineStart)) {
        if (end > lineStart && onLine) {
            onLine(pending.substr(lineStart, end - lineStart));
        }
        lineStart = end + 1;
    }
    pending.erase(0, lineStart);
}

} // namespace

// Only a block that ends a line is worth a scan, so one very long line costs
// linear rather than quadratic time.
void appendOutput(std::string& pending, const char* data, std::size_t size, const LineCallback& onLine) {
    pending.append(data, size);
    if (std::memchr(data, '\n', size) != nullptr || std::memchr(data, '\r', size) != nullptr) {
        takeLines(pending, onLine);
    }
}

void finishOutput(const std::string& pending, const LineCallback& onLine) {
    if (!pending.empty() && onLine) {
        onLine(pending);
    }
}

namespace {

int exitResult(int exitCode, const std::string& lost, const std::string& program, std::string& error) {
    if (lost.empty()) {
        return exitCode;
    }
    error = "Could not wait for " + program + ": " + lost;
    return -1;
}

} // namespace

std::string homeFolder() {
    for (const char* name : platform_child::homeVariables()) {
        const char* value = SDL_GetEnvironmentVariable(ownEnvironment(), name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

std::string joinedPath(const std::vector<std::string>& paths) {
    std::string joined;
    for (const std::string& dir : paths) {
        joined += dir;
        joined += platform_child::listSeparator();
    }
    SDL_Environment* own = ownEnvironment();
    const std::vector<std::string> names = spellings(own, "PATH");
    if (!names.empty()) {
        if (const char* inherited = SDL_GetEnvironmentVariable(own, names.front().c_str())) {
            joined += inherited;
        }
    }
    return joined;
}

std::optional<fs::path> findOnSearchPath(std::string_view program, std::string_view searchPath) {
    while (!searchPath.empty()) {
        const std::size_t end = std::min(searchPath.find(platform_child::listSeparator()), searchPath.size());
        const std::string_view folder = searchPath.substr(0, end);
        searchPath.remove_prefix(std::min(end + 1, searchPath.size()));
        if (folder.empty()) {
            continue;
        }
        for (const std::string& name : platform_child::programNames(program)) {
            fs::path candidate = utf8Path(folder) / utf8Path(name);
            if (isRegularFile(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

int runProcess(const std::vector<std::string>& args, const ChildEnvironment& environment,
               const LineCallback& onLine, const std::atomic<bool>& stop, std::string& error,
               std::chrono::milliseconds stopGrace) {
    ChildHandle child;
    // Its own process group: a stop then reaches whatever the tool started.
    if (!spawn(child, args, environment, nullptr, true, error)) {
        return -1;
    }
    bool outputOpen = true;
    std::string pending;
    char block[kReadBlock];
    int exitCode = -1;
    std::string lost;
    bool exited = false;
    bool stopped = false;
    bool forced = false;
    std::chrono::steady_clock::time_point graceEnd;

    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (!stopped && stop.load()) {
            stopped = true;
            graceEnd = now + stopGrace;
            child.stop(false);
        }
        if (stopped && now >= graceEnd && !forced) {
            // Also whatever of the group still lives after the child itself ended.
            child.stop(true);
            forced = true;
        }

        if (outputOpen) {
            const std::size_t got = child.read(block, sizeof block, outputOpen);
            if (got > 0) {
                appendOutput(pending, block, got, onLine);
                continue;
            }
        }
        // After a stop what the child started must end too; after a normal end a
        // grandchild that still holds the pipe open is not waited for.
        if (exited && (!stopped || forced || !child.groupAlive())) {
            break;
        }
        // A child that closed its output early is still polled, so a stop reaches it.
        exited = exited || child.exited(exitCode, lost);
        if (!exited || stopped) {
            SDL_Delay(kPipeIdleMs);
        }
    }
    finishOutput(pending, onLine);

    if (stopped) {
        error = kCancelled;
        return -1;
    }
    return exitResult(exitCode, lost, args.front(), error);
}

int runProcessToFile(const std::vector<std::string>& args, const ChildEnvironment& environment,
                     const fs::path& logFile, const LineCallback& onLine, const std::atomic<bool>& stop,
                     std::string& error) {
    std::error_code ignored;
    fs::create_directories(logFile.parent_path(), ignored);
    const std::string logName = pathUtf8(logFile);
    ChildHandle child;
    // In our own process group: an installer may ask for a password on our terminal.
    if (!spawn(child, args, environment, &logName, false, error)) {
        return -1;
    }

    std::string pending;
    std::uint64_t consumed = 0;
    int exitCode = -1;
    std::string lost;
    for (;;) {
        if (stop.load()) {
            // Dropping the handle leaves the child (an installer perhaps asking for a
            // password) running on its own.
            error = "Stopped watching.";
            return -1;
        }
        const bool exited = child.exited(exitCode, lost);
        readLogFrom(logName, consumed,
                    [&](const char* bytes, std::size_t got) { appendOutput(pending, bytes, got, onLine); });
        if (exited) {
            finishOutput(pending, onLine);
            return exitResult(exitCode, lost, args.front(), error);
        }
        SDL_Delay(kLogPollMs);
    }
}

std::string probeOutput(const std::vector<std::string>& args, const ChildEnvironment& environment) {
    const std::atomic<bool> never{false};
    std::string first;
    std::string ignored;
    const int code = runProcess(
        args, environment,
        [&first](const std::string& line) {
            if (first.empty() && line.find_first_not_of(" \t") != std::string::npos) {
                first = line;
            }
        },
        never, ignored);
    return code == 0 ? first : std::string();
}

} // namespace vlm::launcher
