#pragma once
// Running a pipeline in a test: bodies that succeed at once but for the ones a
// test cares about, and a run awaited to its end, never longer than a limit.

#include "launcher/pipeline/pipeline.h"

#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vlm::test {

// Every stage succeeds at once, but those given their own body.
template <typename Body>
launcher::PerStage<Body> allSucceedBut(std::initializer_list<std::pair<launcher::Stage, Body>> own = {}) {
    launcher::PerStage<Body> bodies;
    bodies.fill([](auto&...) { return true; });
    for (const auto& [stage, body] : own) {
        bodies[stage] = body;
    }
    return bodies;
}

// What a finished run left behind.
struct RunOutcome {
    launcher::StageStates stages;
    std::string error;
    std::string errorCause;
    bool succeeded = false;
    std::vector<std::string> log;
};

// Starts the run and waits for its end; past `limit` the test fails and the run is cancelled.
RunOutcome runToEnd(launcher::Pipeline& pipeline, const launcher::PipelineOptions& options,
                    const launcher::ChildEnvironment& environment = {},
                    std::chrono::seconds limit = std::chrono::minutes(5));

// Waits for a run under way to end, failing the test past `limit`.
void awaitEnd(const launcher::Pipeline& pipeline, std::chrono::seconds limit = std::chrono::minutes(5));

// The "$ " lines of a log.
std::vector<std::string> commandLines(const std::vector<std::string>& log);

} // namespace vlm::test
