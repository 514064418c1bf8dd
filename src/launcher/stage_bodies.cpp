#include "launcher/pipeline.h"

#include <string>

namespace vlm::launcher {

namespace {

// A stage this build of the launcher cannot run yet fails and says so.
StageBody notAvailable(Stage stage) {
    return [stage](StageContext& context) {
        return context.pipeline.fail(std::string("The stage \"") + stageTitle(stage) +
                                     "\" is not built into this launcher yet.");
    };
}

} // namespace

StageBodies productStageBodies() {
    StageBodies bodies;
    for (std::size_t i = 0; i < kStageCount; ++i) {
        bodies[i] = notAvailable(static_cast<Stage>(i));
    }
    return bodies;
}

} // namespace vlm::launcher
