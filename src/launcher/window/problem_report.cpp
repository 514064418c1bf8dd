#include "launcher/window/problem_report.h"

#include "launcher/window/build_summary.h"
#include "launcher_version.h"

#include <sstream>

namespace vlm::launcher {

const char* architectureWord() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86-64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown architecture";
#endif
}

std::string problemReport(const ReportFacts& facts) {
    std::ostringstream out;
    out << "Velmora launcher, " << (facts.release ? "release " + *facts.release : "from a checkout");
    out << "\nSystem: " << facts.platform << ' ' << facts.architecture << ", " << facts.cores
        << " logical cores, " << facts.memoryMiB << " MB of memory, " << facts.jobs << " compile jobs\n";
    out << "Launcher: " << kLauncherVersion << '\n';
    if (facts.tools) {
        out << "Tools:";
        for (const ToolCheck& check : facts.tools->checks) {
            out << ' ' << check.name << ' ' << (check.found ? check.version : "missing");
            if (!check.problem.empty()) {
                out << " (" << check.problem << ')';
            }
            out << ';';
        }
        out << '\n';
    }
    if (!facts.error.empty()) {
        out << "Error: " << facts.error << '\n';
        if (!facts.errorCause.empty()) {
            out << facts.errorCause << '\n';
        }
        if (!facts.failedCommand.empty()) {
            out << "Failed command: " << facts.failedCommand << '\n';
        }
        if (!facts.failedLine.empty() && facts.failedLine != facts.errorCause) {
            out << "It said: " << facts.failedLine << '\n';
        }
    }
    for (const Stage which : kStages) {
        const StageState& stage = facts.stages[which];
        out << "- " << stageTitle(which) << ": " << statusName(stage.status);
        if (!stage.detail.empty()) {
            out << ", " << stage.detail;
        }
        if (stage.seconds >= 1) {
            out << ", " << duration(stage.seconds);
        }
        out << '\n';
    }
    out << "\nThe end of launcher.log:\n```\n";
    const std::size_t first = facts.log.size() > kReportLogLines ? facts.log.size() - kReportLogLines : 0;
    for (std::size_t i = first; i < facts.log.size(); ++i) {
        out << facts.log[i] << '\n';
    }
    out << "```\n";
    return out.str();
}

} // namespace vlm::launcher
