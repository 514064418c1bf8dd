#include "support/pipeline_run.h"

#include <gtest/gtest.h>

namespace vlm::test {

void awaitEnd(const launcher::Pipeline& pipeline, std::chrono::seconds limit) {
    EXPECT_TRUE(pipeline.wait(limit)) << "the run did not end within " << limit.count() << " s";
}

RunOutcome runToEnd(launcher::Pipeline& pipeline, const launcher::PipelineOptions& options,
                    const launcher::ChildEnvironment& environment, std::chrono::seconds limit) {
    pipeline.start(options, environment);
    if (!pipeline.wait(limit)) {
        ADD_FAILURE() << "the run did not end within " << limit.count() << " s";
        pipeline.cancel();
        pipeline.wait(std::chrono::minutes(1));
    }
    return {pipeline.stages(), pipeline.error(), pipeline.errorCause(), pipeline.snapshot().succeeded,
            pipeline.log(100000)};
}

std::vector<std::string> commandLines(const std::vector<std::string>& log) {
    std::vector<std::string> commands;
    for (const std::string& line : log) {
        if (line.starts_with("$ ")) {
            commands.push_back(line);
        }
    }
    return commands;
}

} // namespace vlm::test
