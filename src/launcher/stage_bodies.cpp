#include "launcher/build_stages.h"
#include "launcher/disc_stages.h"
#include "launcher/payload_unpack.h"
#include "launcher/pipeline.h"

namespace vlm::launcher {

StageBodies productStageBodies() {
    return {checkDiscStage, copyDiscStage, unpackStage, buildRecompilerStage, translateStage, configureStage,
            compileStage};
}

} // namespace vlm::launcher
