#pragma once
// The figures the Build page shows about a run: the overall share done, the
// time left or spent, and the text beside each stage. Pure functions of the
// stage states, so tests and the preview states feed them directly.

#include "launcher/pipeline/pipeline.h"

#include <cstdint>
#include <string>

namespace vlm::launcher {

// "12 s" below a minute, "13 min" (rounded up) below an hour, else "2 h 05 min".
std::string duration(double seconds);

// The share of the whole build that is done, 0 to 1: finished or skipped stages
// count fully, a running one by its progress.
double overallFraction(const StageStates& stages);

// The percentage shown, 0 to 100, rounded down: 100 only once every stage is
// finished, so a compile with files left never reads as complete.
int shownPercent(const StageStates& stages);

// Seconds left at `ticks` of the running stage's estimate, counted down since it
// was made; negative when there is none.
double timeLeft(const StageStates& stages, std::uint64_t ticks);

// Seconds the run has taken so far. A running stage is measured from its start
// to `ticks` (Pipeline::milliseconds()).
double timeSpent(const StageStates& stages, std::uint64_t ticks);

// Beside the percentage while running: "about 13 min left", "2 h 05 min so far"
// once a minute has passed without an estimate, else empty.
std::string summaryTime(const StageStates& stages, std::uint64_t ticks);

// Right of a stage's title: its detail, then two spaces and its time (the
// estimate or time so far while running, the time it took once done).
std::string stageFigures(const StageState& stage, std::uint64_t ticks);

} // namespace vlm::launcher
