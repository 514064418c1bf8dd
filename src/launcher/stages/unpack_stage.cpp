#include "launcher/stages/unpack_stage.h"

#include "launcher/payload/clock_skew.h"
#include "launcher/payload/payload_unpack.h"

namespace vlm::launcher {

namespace {

void settleClockSkew(StageContext& context) {
    repairClockSkew(context.options.repo, context.options.payload,
                    std::filesystem::file_time_type::clock::now(),
                    [&pipeline = context.pipeline](const std::string& line) { pipeline.line(line); });
}

} // namespace

bool unpackStage(StageContext& context, const BuildInputs&) {
    Pipeline& pipeline = context.pipeline;
    const std::optional<Payload>& payload = context.options.payload;
    if (!payload) {
        pipeline.skip(Stage::Unpack, "Using this checkout");
        settleClockSkew(context);
        return true;
    }
    std::string error;
    switch (unpackPayload(*payload, context.options.repo, pipeline.byteProgress(Stage::Unpack), error)) {
    case UnpackResult::Failed:
        return pipeline.fail(error);
    case UnpackResult::AlreadyUnpacked:
        pipeline.skip(Stage::Unpack, "Unpacked before");
        break;
    case UnpackResult::UnpackedNow:
        pipeline.set(Stage::Unpack, 1.0, "Version " + payload->version);
        break;
    }
    settleClockSkew(context);
    return true;
}

} // namespace vlm::launcher
