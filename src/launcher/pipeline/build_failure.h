#pragma once
// Says why a tool of the build failed, in words a player understands, and
// which one step gets them out: from the tool's exit, its output and what is
// known of the machine. Pure: it runs nothing and reads no file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlm::launcher {

enum class FailureKind : std::uint8_t {
    Unknown,     // nothing recognised; the cause is the tool's first error line, if any
    OutOfMemory, // the compilers needed more memory than the machine has
    DiskFull,
    MissingPiece, // a header, library or package the build cannot find
    ToolCrashed,  // the tool itself failed, not the game's code
    Interrupted,  // stopped from outside, or the machine went off mid-build
};

// The one step that fixes it, shown as a button beside "Build again".
enum class FailureAction : std::uint8_t {
    None,
    BuildWithFewerJobs,
    OpenFolder,
    CheckTools,
    CopyReport,
};

// What the classifier knows of the machine and of the run.
struct SystemFacts {
    std::int32_t jobs = 0;                  // the compile jobs the run used
    std::int32_t processors = 0;            // logical processors
    std::uint64_t memoryBytes = 0;          // the machine's memory
    bool automaticJobs = false;             // the jobs came from the automatic count
    std::string folder;                     // where the build writes, as UTF-8
    std::optional<std::uint64_t> freeBytes; // free there now, when known
    std::uint64_t neededBytes = 0;          // what a build needs there; 0 when unknown
};

struct FailureCause {
    FailureKind kind = FailureKind::Unknown;
    FailureAction action = FailureAction::None;
    std::string cause;          // the line under the error; empty when nothing is known
    std::string evidence;       // the output line that shows it; empty when the exit alone did
    std::string missing;        // MissingPiece: what is missing ("SDL3/SDL.h", "-lavcodec")
    std::string tool;           // MissingPiece: the Tools page row it belongs to; ToolCrashed: the tool
    std::int32_t retryJobs = 0; // BuildWithFewerJobs: the count to build again with
    std::string command;        // the command Ninja names as failed; empty when it named none
    std::string folder;         // DiskFull: where space must be freed, as UTF-8
};

// A child's exit as runProcess reports it: on POSIX a signal N shows as 128 + N,
// as a shell reports it; on Windows a crash is an NTSTATUS code.
// `program` is the tool that was run, named when it crashed outright.
FailureCause classifyFailure(int exitCode, std::string_view program, std::span<const std::string> lines,
                             const SystemFacts& facts);

// The cause of a failure that ended in our own error text (a copy that found
// the disk full, for example); Unknown when the text says nothing more.
FailureCause classifyMessage(std::string_view message, const SystemFacts& facts);

// The disk where `facts.folder` lies is full, or too full for what comes.
FailureCause diskFull(const SystemFacts& facts);

// About half the jobs, at least one.
std::int32_t fewerJobs(std::int32_t jobs);

// The cause of a build that was still under way when the launcher last ended.
FailureCause unfinishedBuild();

const char* failureKindName(FailureKind kind);

} // namespace vlm::launcher
