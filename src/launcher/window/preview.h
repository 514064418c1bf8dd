#pragma once
// The canned states the launcher window can be put in, so that every page can
// be rendered without a real disc, real tools or a real build. LauncherApp::
// showPreview puts the window into one; the headless renders name their files by them.

#include "launcher/disc/disc_info.h"
#include "launcher/payload/payload.h"
#include "launcher/pipeline/pipeline.h"
#include "launcher/toolchain/tool_check.h"
#include "launcher/window/build_view.h"
#include "launcher/window/page_table.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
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
    Count, // not a state
};

inline constexpr std::size_t kPreviewCount = static_cast<std::size_t>(Preview::Count);

// Each state's name, used for file names, and the page it shows.
struct PreviewEntry {
    Preview preview;
    const char* name;
    Page page;
};

inline constexpr PreviewEntry kPreviews[] = {
    {Preview::DiscEmpty, "disc-empty", Page::Disc},
    {Preview::DiscReady, "disc-ready", Page::Disc},
    {Preview::ToolsReady, "tools-ready", Page::Tools},
    {Preview::ToolsMissing, "tools-missing", Page::Tools},
    {Preview::Options, "options", Page::Options},
    {Preview::Building, "building", Page::Build},
    {Preview::BuildFailed, "build-failed", Page::Build},
    {Preview::Play, "play", Page::Play},
    {Preview::BuildOutOfMemory, "build-out-of-memory", Page::Build},
    {Preview::BuildDiskFull, "build-disk-full", Page::Build},
    {Preview::BuildMissingPiece, "build-missing-piece", Page::Build},
    {Preview::BuildToolCrashed, "build-tool-crashed", Page::Build},
    {Preview::BuildUnfinished, "build-unfinished", Page::Build},
};
static_assert(std::size(kPreviews) == kPreviewCount, "every state has an entry");

constexpr bool previewsInOrder() {
    for (std::size_t i = 0; i < kPreviewCount; ++i) {
        if (static_cast<std::size_t>(kPreviews[i].preview) != i || kPreviews[i].name == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(previewsInOrder(), "the entries follow the states' order and have names");

// The state's name; "" for a value that names no state.
const char* previewName(Preview preview);

// The example run the Build page shows in a preview.
struct PreviewRun final : RunSource {
    StageStates stages{};
    std::string error;
    std::optional<FailureCause> failure;
    std::vector<std::string> log;

    RunView view(std::size_t logLines) const override;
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
