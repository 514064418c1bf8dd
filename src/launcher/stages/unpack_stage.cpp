#include "launcher/stages/unpack_stage.h"

#include "launcher/payload/clock_skew.h"
#include "launcher/payload/payload_unpack.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vlm::launcher {

namespace {

void settleClockSkew(StageContext& context) {
    repairClockSkew(context.options.repo, context.options.payload,
                    std::filesystem::file_time_type::clock::now(),
                    [&pipeline = context.pipeline](const std::string& line) { pipeline.line(line); });
}

} // namespace

#if defined(_WIN32)
std::size_t windowsPathLimit() {
    // ntdll answers whether both the system's setting and this program's manifest allow long paths.
    using Query = BOOLEAN(WINAPI*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "RtlAreLongPathsEnabled") : nullptr;
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(found));
    return query != nullptr && query() ? 32767 : MAX_PATH;
}
#endif

bool unpackStage(StageContext& context, const BuildInputs&) {
    Pipeline& pipeline = context.pipeline;
    const std::optional<Payload>& payload = context.options.payload;
    if (!payload) {
        pipeline.skip(Stage::Unpack, "Using this checkout");
        settleClockSkew(context);
        return true;
    }
    std::string error;
#if defined(_WIN32)
    if (!payloadFits(*payload, context.options.repo, windowsPathLimit(), error)) {
        return pipeline.fail(error);
    }
#endif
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
