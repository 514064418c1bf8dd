#pragma once
// A stage's state as the window and the console show it, and what following a
// tool's output needs of the run that started it: its log, its stages' states
// and its error. The pipeline is the one real report; tests may give their own.

#include "launcher/pipeline/stage_table.h"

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
};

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
