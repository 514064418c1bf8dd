#pragma once
// The problem report that "Copy log" puts on the clipboard, to be pasted into a
// new issue: which launcher, which machine, what the tool check found, how each
// stage ended and the end of the build log. Built from values, so tests give
// their own machine and run.

#include "launcher/pipeline/pipeline.h"
#include "launcher/toolchain/tool_check.h"

#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

// How many of the log's last lines the report carries.
inline constexpr std::size_t kReportLogLines = 200;

struct ReportFacts {
    std::optional<std::string> release; // the payload's version; none in checkout mode
    std::string platform;               // SDL_GetPlatform
    std::string architecture;           // architectureWord
    int cores = 0;
    int memoryMiB = 0;
    int jobs = 0;
    std::optional<ToolReport> tools; // none while the first check runs
    std::string error;
    std::string errorCause;    // the error's second line, when one is known
    std::string failedCommand; // the command that failed, when a tool did
    std::string failedLine;    // the tool's line that showed the cause
    StageStates stages{};
    std::vector<std::string> log; // oldest first; the report keeps its last kReportLogLines
};

// The processor architecture this program was built for: "x86-64", "arm64", ...
const char* architectureWord();

std::string problemReport(const ReportFacts& facts);

} // namespace vlm::launcher
