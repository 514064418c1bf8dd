#pragma once
// A build for the window's tests that stays under way until the test ends it,
// so the app sees a real run start and end through its pipeline. Each run
// started is held again.

#include "launcher/pipeline/pipeline.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace vlm::test {

class HeldRun {
public:
    // What the app's pipeline runs: a preparation that waits for end() or a
    // stop, then every stage at once.
    launcher::RunSteps steps() const {
        launcher::RunSteps steps;
        steps.prepare = [gate = gate](launcher::StageContext& context) {
            std::unique_lock lock(gate->mutex);
            while (!gate->outcome && !context.pipeline.cancelRequested) {
                gate->told.wait_for(lock, std::chrono::milliseconds(5));
            }
            const bool succeed = gate->outcome.value_or(false);
            gate->outcome.reset(); // the next run is held again
            lock.unlock();
            return succeed || context.pipeline.fail("The held run failed.");
        };
        steps.bodies.fill([](launcher::StageContext&) { return true; });
        return steps;
    }

    // Lets the run go on to succeed or fail.
    void end(bool succeed) const {
        {
            std::lock_guard lock(gate->mutex);
            gate->outcome = succeed;
        }
        gate->told.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable told;
        std::optional<bool> outcome;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

} // namespace vlm::test
