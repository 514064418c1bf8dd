#include "launcher/pipeline/build_failure.h"

#include "launcher/foundation/text_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

namespace vlm::launcher {

namespace {

using namespace std::string_view_literals;

// Signals as a shell reports them in an exit code (128 + the number).
constexpr int kSignalBase = 128;
constexpr int kSigHangUp = 1;
constexpr int kSigInterrupt = 2;
constexpr int kSigKill = 9;
constexpr int kSigTerminate = 15;
constexpr int kLastSignal = 64;
// Windows ends a crashed or stopped process with an NTSTATUS code.
constexpr std::uint32_t kStatusNoMemory = 0xC0000017;
constexpr std::uint32_t kStatusControlC = 0xC000013A;
constexpr std::uint32_t kStatusErrorBase = 0xC0000000;

constexpr std::array kOutOfMemory = {
    "Killed signal terminated program"sv,  // gcc's driver, after the OOM killer
    "unable to execute command: Killed"sv, // clang's driver
    "virtual memory exhausted"sv,          // gcc
    "out of memory allocating"sv,          // gcc
    "LLVM ERROR: out of memory"sv,         // clang, lld
    "error C1060"sv,                       // MSVC: compiler is out of heap space
    "error C1002"sv,                       // MSVC: out of heap space in pass 2
    "error LNK1102"sv,                     // MSVC's linker: out of memory
    ": memory exhausted"sv,                // GNU ld
};
constexpr std::array kOutOfMemoryAnyCase = {"cannot allocate memory"sv};
constexpr std::array kDiskFull = {
    "No space left on device"sv, "There is not enough space on the disk"sv,
    "error LNK1180"sv, // MSVC's linker: insufficient disk space
};
constexpr std::array kCrash = {
    "internal compiler error"sv,               // gcc
    "frontend command failed due to signal"sv, // clang
    "PLEASE submit a bug report"sv,            // clang, lld after a crash
    "error C1001"sv,                           // MSVC: internal compiler error
};
// What a shell prints when a command it ran ended by a signal; the line holds
// nothing else but a signal number or "(core dumped)".
constexpr std::array kShellCrashReports = {"Segmentation fault"sv, "Illegal instruction"sv, "Bus error"sv,
                                           "Aborted"sv, "Floating point exception"sv};
constexpr std::string_view kShellKilled = "Killed";
constexpr std::string_view kNinjaInterrupted = "ninja: build stopped: interrupted by user.";
constexpr std::string_view kNinjaFailed = "FAILED: ";
// CMake's status lines report optional packages it did not find too; one of them
// is the cause only when a required package is then said to be missing.
constexpr std::string_view kCMakeStatus = "--";
constexpr std::string_view kRequiredPackageMissing = "A required package was not found";

// Texts that name a missing piece, each with where its name starts.
struct MissingPattern {
    std::string_view marker;
    std::string_view alsoOnLine; // must also be on the line; empty: nothing more
    bool header = false;         // a compiler's include, which may be a standard header
};
constexpr std::array kMissing = {
    MissingPattern{"fatal error: "sv, ": No such file or directory"sv, true}, // gcc
    MissingPattern{"fatal error: "sv, "' file not found"sv, true},            // clang
    MissingPattern{"Cannot open include file: "sv, ""sv, true},               // MSVC C1083
    MissingPattern{"cannot find -l"sv, ""sv},                                 // GNU ld
    MissingPattern{"unable to find library -l"sv, ""sv},                      // lld
    MissingPattern{"cannot open file '"sv, "LNK1104"sv},                      // MSVC's linker
    MissingPattern{"Could NOT find "sv, ""sv},                                // CMake's find modules
    MissingPattern{"Could not find a package configuration file provided by "sv, ""sv}, // CMake
    MissingPattern{"No package '"sv, "' found"sv},                                  // pkg-config via CMake
    MissingPattern{"Package '"sv, "not found"sv},                                   // pkg-config via CMake
    MissingPattern{"Package "sv, " was not found in the pkg-config search path"sv}, // pkg-config
};

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool containsAny(std::string_view line, std::span<const std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [line](std::string_view needle) {
        return line.find(needle) != std::string_view::npos;
    });
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// "Killed", "Killed: 9", "Segmentation fault (core dumped)", or bash's
// "sh: line 1:  4711 Segmentation fault      cc1plus ...".
bool isShellReport(std::string_view line, std::string_view report) {
    std::string_view text = trimmed(line);
    const std::size_t named = text.find(": line ");
    if (named != std::string_view::npos) {
        // bash: the line number, the process number, then the report.
        text = text.substr(named + 7);
        const std::size_t start = text.find_first_not_of("0123456789: ");
        if (start == std::string_view::npos || text.substr(0, start).find(' ') == std::string_view::npos) {
            return false;
        }
        text = text.substr(start);
    }
    if (!text.starts_with(report)) {
        return false;
    }
    const std::string_view rest = text.substr(report.size());
    return rest.empty() || rest.starts_with(": ") || rest == " (core dumped)" ||
           (named != std::string_view::npos && rest.starts_with(' '));
}

bool anyShellCrash(std::string_view line) {
    return std::any_of(kShellCrashReports.begin(), kShellCrashReports.end(),
                       [line](std::string_view report) { return isShellReport(line, report); });
}

// The name in quotes after `from`, or the text up to the first space, colon or
// bracket.
std::string nameAfter(std::string_view line, std::size_t from) {
    std::string_view rest = line.substr(from);
    if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
        const char quote = rest.front();
        const std::size_t end = rest.find(quote, 1);
        return std::string(rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    const std::size_t end = rest.find_first_of(" :(,'\"");
    return std::string(rest.substr(0, end));
}

struct Missing {
    std::string name;
    bool header;
};

std::optional<Missing> missingName(std::string_view line) {
    for (const MissingPattern& pattern : kMissing) {
        const std::size_t at = line.find(pattern.marker);
        if (at == std::string_view::npos ||
            (!pattern.alsoOnLine.empty() && line.find(pattern.alsoOnLine) == std::string_view::npos)) {
            continue;
        }
        std::size_t from = at + pattern.marker.size();
        // Keep what the marker ends inside: the "-l" of a library, an opening quote.
        if (pattern.marker.ends_with("-l")) {
            from -= 2;
        } else if (pattern.marker.ends_with('\'')) {
            from -= 1;
        }
        std::string name = nameAfter(line, from);
        if (!name.empty()) {
            return Missing{std::move(name), pattern.header};
        }
    }
    return std::nullopt;
}

// The Tools page row that brings a missing piece, when one does.
std::string toolOf(const Missing& missing) {
    const std::string name = lowered(missing.name);
    if (name.find("sdl") != std::string::npos) {
        return "SDL3";
    }
    constexpr std::array kFFmpegParts = {"avcodec"sv, "avformat"sv,   "avutil"sv,
                                         "swscale"sv, "swresample"sv, "ffmpeg"sv};
    if (containsAny(name, kFFmpegParts)) {
        return "FFmpeg";
    }
    if (name.find("python") != std::string::npos) {
        return "Python";
    }
    if (name == "pkgconfig" || name == "pkg-config") {
        return "pkg-config";
    }
    // The standard library's headers have no extension and no folder.
    const bool standardHeader =
        missing.header && (name.find_first_of("./") == std::string::npos || name.starts_with("bits/"));
    if (standardHeader || name == "-lstdc++" || name == "-lc++") {
        return "C++ compiler";
    }
    return {};
}

// A line that says "error" as a word of its own, as tools start their errors;
// not "-Werror", "errors" or a folder named error.
bool saysError(std::string_view line) {
    const std::string text = lowered(line);
    for (std::size_t at = text.find("error"); at != std::string::npos; at = text.find("error", at + 1)) {
        const char before = at == 0 ? ' ' : text[at - 1];
        const char after = at + 5 < text.size() ? text[at + 5] : ' ';
        const bool wordStart = before == ' ' || before == '\t' || before == '[' || before == ':';
        if (wordStart && (after == ':' || after == ' ' || after == ']')) {
            return true;
        }
    }
    return false;
}

std::string baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

FailureCause causeOf(FailureKind kind, FailureAction action, std::string cause) {
    FailureCause found;
    found.kind = kind;
    found.action = action;
    found.cause = std::move(cause);
    return found;
}

// Memory as the machine is sold with it: whole GB of 2^30 bytes.
std::string memoryText(std::uint64_t bytes) {
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.0f GB", static_cast<double>(bytes) / kGiB);
    return text;
}

std::string outOfMemoryText(const SystemFacts& facts, std::int32_t retry) {
    std::string text = "The computer ran out of memory";
    if (facts.jobs <= 0) {
        return text + " while building. Close other programs, then build again.";
    }
    text += ": " + std::to_string(facts.jobs) + (facts.jobs == 1 ? " compile job" : " compile jobs") +
            " ran at once";
    if (facts.memoryBytes > 0) {
        text += " on its " + memoryText(facts.memoryBytes);
    }
    if (facts.jobs == 1) {
        return text + ". Close other programs, then build again.";
    }
    text += ". Build again with " + std::to_string(retry) + (retry == 1 ? " job" : " jobs") +
            "; it goes on from where it stopped.";
    if (facts.automaticJobs && facts.processors > facts.jobs) {
        text += " The memory, not the " + std::to_string(facts.processors) +
                " processors, had already set the count; the largest files need more.";
    }
    return text;
}

std::string diskFullText(const SystemFacts& facts) {
    std::string text = "The disk is full";
    if (!facts.folder.empty()) {
        text += facts.freeBytes ? ": " + facts.folder + " has " + gigabytes(*facts.freeBytes) + " free"
                                : " where " + facts.folder + " lies";
    }
    if (facts.neededBytes > 0) {
        text += ", and a build needs about " + gigabytes(facts.neededBytes);
    }
    return text + ". Free some space there, then build again.";
}

std::string missingText(const std::string& missing, const std::string& tool) {
    std::string text = "The build cannot find " + missing + ", which the game needs.";
    if (tool == "C++ compiler") {
        text += " It belongs to the C++ compiler's standard library: check it on the Tools page.";
    } else if (!tool.empty()) {
        text += " It comes with " + tool + ": check it on the Tools page.";
    }
    return text;
}

std::string crashText(const std::string& tool) {
    return (tool.empty() ? std::string("A build tool") : tool) +
           " crashed: the fault is in the tool, not in the game's code. Build again; if it crashes again, "
           "copy the "
           "problem report and report it.";
}

FailureCause outOfMemory(const SystemFacts& facts) {
    FailureCause found;
    found.kind = FailureKind::OutOfMemory;
    found.retryJobs = fewerJobs(facts.jobs);
    found.action = facts.jobs > 1 ? FailureAction::BuildWithFewerJobs : FailureAction::None;
    found.cause = outOfMemoryText(facts, found.retryJobs);
    return found;
}

FailureCause crashed(std::string tool) {
    FailureCause found;
    found.kind = FailureKind::ToolCrashed;
    found.action = FailureAction::CopyReport;
    found.cause = crashText(tool);
    found.tool = std::move(tool);
    return found;
}

FailureCause interrupted() {
    return causeOf(
        FailureKind::Interrupted, FailureAction::None,
        "The build was stopped from outside the launcher. \"Build again\" goes on from where it stopped.");
}

// The cause that one output line shows, if any.
std::optional<FailureCause> causeOfLine(std::string_view line, const SystemFacts& facts,
                                        std::string_view failedCommand) {
    if (containsAny(line, kOutOfMemory) || containsAny(lowered(line), kOutOfMemoryAnyCase) ||
        isShellReport(line, kShellKilled)) {
        return outOfMemory(facts);
    }
    if (containsAny(line, kDiskFull)) {
        return diskFull(facts);
    }
    if (containsAny(line, kCrash)) {
        return crashed("The compiler");
    }
    if (anyShellCrash(line)) {
        const std::string_view command = trimmed(failedCommand);
        return crashed(command.empty() ? std::string() : baseName(command.substr(0, command.find(' '))));
    }
    if (trimmed(line) == kNinjaInterrupted) {
        return interrupted();
    }
    if (std::optional<Missing> missing = missingName(line)) {
        FailureCause found;
        found.kind = FailureKind::MissingPiece;
        found.tool = toolOf(*missing);
        found.action = found.tool.empty() ? FailureAction::None : FailureAction::CheckTools;
        found.cause = missingText(missing->name, found.tool);
        found.missing = std::move(missing->name);
        return found;
    }
    return std::nullopt;
}

std::optional<FailureCause> causeOfExit(int exitCode, const std::string& program) {
    const auto status = static_cast<std::uint32_t>(exitCode);
    if (status == kStatusNoMemory) {
        return causeOf(FailureKind::OutOfMemory, FailureAction::None, {});
    }
    if (status == kStatusControlC) {
        return interrupted();
    }
    if (status >= kStatusErrorBase) {
        return crashed(program);
    }
    if (exitCode <= kSignalBase || exitCode > kSignalBase + kLastSignal) {
        return std::nullopt;
    }
    const int signal = exitCode - kSignalBase;
    if (signal == kSigKill) {
        return causeOf(FailureKind::OutOfMemory, FailureAction::None, {});
    }
    if (signal == kSigInterrupt || signal == kSigTerminate || signal == kSigHangUp) {
        return interrupted();
    }
    return crashed(program);
}

} // namespace

FailureCause diskFull(const SystemFacts& facts) {
    FailureCause found = causeOf(FailureKind::DiskFull, FailureAction::OpenFolder, diskFullText(facts));
    found.folder = facts.folder;
    return found;
}

std::int32_t fewerJobs(std::int32_t jobs) {
    return std::max(jobs / 2, 1);
}

FailureCause classifyFailure(int exitCode, std::string_view program, std::span<const std::string> lines,
                             const SystemFacts& facts) {
    std::string_view failedCommand;
    std::string_view firstError;
    std::optional<FailureCause> notFound; // the latest package a CMake status line missed
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with(kNinjaFailed) && i + 1 < lines.size()) {
            failedCommand = lines[i + 1];
        }
        if (notFound && line.find(kRequiredPackageMissing) != std::string::npos) {
            return *notFound;
        }
        if (std::optional<FailureCause> found = causeOfLine(line, facts, failedCommand)) {
            found->evidence = line;
            found->command = std::string(failedCommand);
            if (found->kind != FailureKind::MissingPiece || !line.starts_with(kCMakeStatus)) {
                return *found;
            }
            notFound = std::move(found);
            continue;
        }
        // Ninja's copy of the command is no output of the tool.
        const bool commandCopy = !failedCommand.empty() && line.data() == failedCommand.data();
        if (firstError.empty() && !commandCopy && saysError(line)) {
            firstError = line;
        }
    }
    if (std::optional<FailureCause> found = causeOfExit(exitCode, baseName(program))) {
        if (found->kind == FailureKind::OutOfMemory) {
            found = outOfMemory(facts);
        }
        found->command = std::string(failedCommand);
        return *found;
    }
    FailureCause unknown;
    unknown.cause = std::string(trimmed(firstError));
    unknown.evidence = std::string(firstError);
    unknown.command = std::string(failedCommand);
    return unknown;
}

FailureCause classifyMessage(std::string_view message, const SystemFacts& facts) {
    if (containsAny(message, kDiskFull)) {
        FailureCause found = diskFull(facts);
        found.evidence = std::string(message);
        return found;
    }
    return {};
}

FailureCause unfinishedBuild() {
    return causeOf(FailureKind::Interrupted, FailureAction::None,
                   "The last build did not finish. \"Build again\" goes on from where it stopped.");
}

const char* failureKindName(FailureKind kind) {
    switch (kind) {
    case FailureKind::Unknown:
        return "unknown";
    case FailureKind::OutOfMemory:
        return "out of memory";
    case FailureKind::DiskFull:
        return "disk full";
    case FailureKind::MissingPiece:
        return "missing piece";
    case FailureKind::ToolCrashed:
        return "tool crashed";
    case FailureKind::Interrupted:
        return "interrupted";
    }
    return "unknown";
}

} // namespace vlm::launcher
