#include "launcher/window/build_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vlm::launcher {
namespace {

using Status = StageState::Status;

// A running stage's seconds so far: from its start when it has one.
double runningFor(const StageState& stage, std::uint64_t ticks) {
    if (stage.started == 0) {
        return stage.seconds;
    }
    return static_cast<double>(ticks - stage.started) / 1000.0;
}

void appendTime(std::string& info, const std::string& time) {
    if (!info.empty()) {
        info += "  ";
    }
    info += time;
}

} // namespace

std::string duration(double seconds) {
    char text[32];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%.0f min", std::ceil(seconds / 60));
    } else {
        std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds / 3600),
                      static_cast<int>(std::fmod(seconds, 3600) / 60));
    }
    return text;
}

double overallFraction(const StageStates& stages) {
    double fraction = 0;
    for (const Stage which : kStages) {
        const StageState& stage = stages[which];
        if (stage.status == Status::Done || stage.status == Status::AlreadyDone) {
            fraction += stageInfo(which).weight;
        } else if ((stage.status == Status::Running || stage.status == Status::Failed) &&
                   stage.progress > 0) {
            // A run that stopped, cancelled or failed, keeps the percentage it reached.
            fraction += stageInfo(which).weight * stage.progress;
        }
    }
    return fraction;
}

int shownPercent(const StageStates& stages) {
    const bool finished = std::all_of(stages.begin(), stages.end(), [](const StageState& stage) {
        return stage.status == Status::Done || stage.status == Status::AlreadyDone;
    });
    const int percent = static_cast<int>(std::floor(overallFraction(stages) * 100 + 1e-9));
    return finished ? 100 : std::min(percent, 99);
}

double timeLeft(const StageStates& stages, std::uint64_t ticks) {
    for (const StageState& stage : stages) {
        if (stage.status == Status::Running && stage.remaining >= 0) {
            return remainingAt(stage, ticks);
        }
    }
    return -1;
}

double timeSpent(const StageStates& stages, std::uint64_t ticks) {
    double seconds = 0;
    for (const StageState& stage : stages) {
        seconds += stage.status == Status::Running ? runningFor(stage, ticks) : stage.seconds;
    }
    return seconds;
}

std::string summaryTime(const StageStates& stages, std::uint64_t ticks) {
    const double left = timeLeft(stages, ticks);
    if (left >= 0) {
        return "about " + duration(left) + " left";
    }
    const double spent = timeSpent(stages, ticks);
    return spent >= 60 ? duration(spent) + " so far" : std::string();
}

std::string stageFigures(const StageState& stage, std::uint64_t ticks) {
    std::string info = stage.detail;
    if (stage.status == Status::Running) {
        if (stage.remaining >= 0) {
            appendTime(info, "about " + duration(remainingAt(stage, ticks)) + " left");
        } else if (const double spent = runningFor(stage, ticks); spent >= 60) {
            appendTime(info, duration(spent) + " so far");
        }
    } else if (stage.seconds >= 1) {
        appendTime(info, duration(stage.seconds));
    }
    return info;
}

} // namespace vlm::launcher
