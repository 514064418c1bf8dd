#include "launcher/stages/product_stages.h"

#include "launcher/disc/disc_info.h"
#include "launcher/foundation/compiler_cache.h"
#include "launcher/foundation/paths.h"
#include "launcher/stages/build_stages.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/stages/unpack_stage.h"

#include <algorithm>
#include <memory>

namespace vlm::launcher {

PipelineOptions runOptions(const LauncherConfig& choices, const std::optional<Payload>& payload,
                           const std::filesystem::path& checkout) {
    PipelineOptions options;
    options.workspace = utf8Path(choices.workspace.empty() ? defaultWorkspace(payload.has_value(), checkout)
                                                           : choices.workspace);
    options.repo = payload ? unpackedSource(options.workspace) : checkout;
    options.payload = payload;
    options.disc = utf8Path(choices.disc);
    options.jobs = jobsToRun(choices.jobs);
    // The window always holds a count; the one it starts with is the automatic one.
    options.automaticJobs = choices.jobs <= 0 || choices.jobs == defaultJobs();
    return options;
}

bool prepareBuild(StageContext& context, BuildInputs& inputs) {
    const PipelineOptions& options = context.options;
    // An interrupted or failed run must never leave an old build marked as current.
    std::error_code ignored;
    std::filesystem::remove(builtMarker(options.repo), ignored);

    inputs = {};
    inputs.extractedDisc = extractedDisc(options.workspace);
    inputs.jobs = std::max(options.jobs, 1);
    const Payload* payload = options.payload ? &*options.payload : nullptr;
    inputs.recompiler =
        payload && !payload->recompiler.empty() ? payload->recompiler : recompilerPath(options.repo);
    if (payload) {
        inputs.cmakeArgs = payloadCMakeArgs(*payload, options.repo);
    }
    inputs.compilerCache = findCompilerCache(context.environment);
    std::string error;
    if (!loadHashes(payload ? payload->source : options.repo, inputs.hashes, error)) {
        return context.pipeline.fail(error);
    }
    return true;
}

RunSteps buildSteps(BuildBodies bodies) {
    // Made anew by every run's preparation, and read only on the worker thread.
    const auto inputs = std::make_shared<BuildInputs>();
    RunSteps steps;
    steps.prepare = [inputs](StageContext& context) {
        return prepareBuild(context, *inputs);
    };
    for (const Stage stage : kStages) {
        if (BuildBody body = std::move(bodies[stage])) {
            steps.bodies[stage] = [inputs, body = std::move(body)](StageContext& context) {
                return body(context, *inputs);
            };
        }
    }
    return steps;
}

BuildBodies productBodies() {
    return perStage<BuildBody>(checkDiscStage, copyDiscStage, unpackStage, buildRecompilerStage,
                               translateStage, configureStage, compileStage);
}

RunSteps productSteps() {
    return buildSteps(productBodies());
}

} // namespace vlm::launcher
