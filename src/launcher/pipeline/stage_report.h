#pragma once
// A stage's state as the window and the console show it, and what following a
// tool's output needs of the run that started it: its log, its stages' states
// and its error. The pipeline is the one real report; tests may give their own.

#include "launcher/pipeline/stage_table.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vlm::launcher {

struct StageState {
    enum class Status : std::uint8_t {
        Waiting,
        Running,
        Done,
        Failed,
        AlreadyDone,
        Count /* not a status */
    };

    Status status = Status::Waiting;
    double progress = -1.0; // negative: unknown
    std::string detail;
    double seconds = 0;
    double remaining = -1.0;   // negative: unknown
    std::uint64_t started = 0; // Pipeline::milliseconds() when the stage began
    std::string note;
    // Pipeline::milliseconds() when `remaining` was worked out; 0: it is not counted down.
    std::uint64_t estimatedAt = 0;
};

// Milliseconds of a steady clock's reading, the scale of StageState's times.
inline std::uint64_t millisecondsOf(std::chrono::steady_clock::time_point time) {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return static_cast<std::uint64_t>(std::max<std::int64_t>(since.count(), 0));
}

// The stage's time left at `ticks`: its estimate counted down since it was
// made, so a long silent file still shows the time going by; at least 1 s
// while the stage is not done. Negative when there is none.
inline double remainingAt(const StageState& state, std::uint64_t ticks) {
    if (state.remaining < 0 || state.estimatedAt == 0 || ticks <= state.estimatedAt) {
        return state.remaining;
    }
    return std::max(state.remaining - static_cast<double>(ticks - state.estimatedAt) / 1000.0,
                    std::min(state.remaining, 1.0));
}

inline constexpr std::size_t kStatusCount = static_cast<std::size_t>(StageState::Status::Count);

using StageStates = PerStage<StageState>;

using StageClock = std::function<std::chrono::steady_clock::time_point()>;

class StageReport {
public:
    // Adds a line to the log.
    virtual void line(const std::string& text) = 0;
    virtual void set(Stage stage, double progress, std::string detail) = 0;
    // Changes a stage's state under the owner's lock.
    virtual void update(Stage stage, const std::function<void(StageState&)>& change) = 0;
    // Records `message` as the run's error unless one was recorded before; returns false.
    virtual bool fail(const std::string& message) = 0;

protected:
    ~StageReport() = default;
};

} // namespace vlm::launcher
