#pragma once
// What the console road prints about the stages: a line for every stage whose
// status changed, and for running ones again every 30 s.

#include "launcher/pipeline/pipeline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vlm::launcher {

// "[launcher] Title: status", then the detail, the percentage of a running
// stage, the minutes left and the seconds a finished stage took, where known.
std::string consoleLine(Stage stage, const StageState& state);

// Remembers what was printed, so that each call returns only the lines now due.
class ConsoleProgress {
public:
    // The lines due for `states` at `nowMs` (milliseconds on the pipeline's clock).
    std::vector<std::string> due(const StageStates& states, std::uint64_t nowMs);

private:
    PerStage<StageState::Status> printed{};
    std::uint64_t heartbeat = 0;
};

} // namespace vlm::launcher
