#pragma once
// The canned states the launcher window can be put in, so that every page can
// be rendered without a real disc, real tools or a real build. LauncherApp::
// showPreview puts the window into one; the headless renders name their files by them.

#include "launcher/disc/disc_info.h"
#include "launcher/payload/payload.h"
#include "launcher/pipeline/pipeline.h"
#include "launcher/toolchain/tool_check.h"
#include "launcher/window/page_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

enum class Preview : std::uint8_t {
    DiscEmpty,
    DiscReady,
    ToolsReady,
    ToolsMissing,
    Options,
    Building,
    BuildFailed,
    Play,
    // A failure whose cause is known, one for each cause, and the build that
    // did not finish before the launcher last ended.
    BuildOutOfMemory,
    BuildDiskFull,
    BuildMissingPiece,
    BuildToolCrashed,
    BuildUnfinished,
};

inline constexpr std::size_t kPreviewCount = 13;

// The state's name, used for file names; "" for a value that names no state.
const char* previewName(Preview preview);

// The example run the Build page shows in a preview.
struct PreviewRun {
    StageStates stages{};
    std::string error;
    std::optional<FailureCause> failure;
    std::vector<std::string> log;
};

// Everything a preview state shows besides the example choices.
struct PreviewState {
    std::optional<Page> page; // none for a value that names no state
    std::optional<DiscInfo> disc;
    ToolReport report;
    PreviewRun run;
    bool showDetails = false;
};

// The example choices every state shows.
inline constexpr const char* kExampleDisc = "/Users/you/Games/Ashen Crown (USA).iso";
inline constexpr const char* kExampleWorkspace = "/Users/you/Games";
inline constexpr int kExampleJobs = 8;

// The state `preview`, in release mode when `payload` is not null.
PreviewState previewState(Preview preview, const Payload* payload);

} // namespace vlm::launcher
