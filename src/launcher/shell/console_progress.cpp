#include "launcher/shell/console_progress.h"

#include <cstdio>

namespace vlm::launcher {

namespace {

constexpr std::uint64_t kHeartbeatMs = 30000;

// One printf-style number, appended.
void appendNumber(std::string& line, const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    line += text;
}

} // namespace

std::string consoleLine(Stage stage, const StageState& state) {
    std::string line = std::string("[launcher] ") + stageTitle(stage) + ": " + statusName(state.status);
    if (!state.detail.empty()) {
        line += ", " + state.detail;
    }
    if (state.status == StageState::Status::Running && state.progress >= 0) {
        appendNumber(line, ", %.0f%%", state.progress * 100);
    }
    if (state.remaining >= 0) {
        appendNumber(line, ", about %.0f min left", state.remaining / 60);
    }
    if (state.status == StageState::Status::Done) {
        appendNumber(line, " in %.0f s", state.seconds);
    }
    return line;
}

std::vector<std::string> ConsoleProgress::due(const StageStates& states, std::uint64_t nowMs) {
    std::vector<std::string> lines;
    for (const Stage stage : kStages) {
        const StageState& state = states[stage];
        bool print = state.status != printed[stage];
        if (state.status == StageState::Status::Running && nowMs - heartbeat > kHeartbeatMs) {
            print = true;
            heartbeat = nowMs;
        }
        if (print) {
            lines.push_back(consoleLine(stage, state));
            printed[stage] = state.status;
        }
    }
    return lines;
}

} // namespace vlm::launcher
