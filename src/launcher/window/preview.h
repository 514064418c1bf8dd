#pragma once
// The canned states the launcher window can be put in, so that every page can
// be rendered without a real disc, real tools or a real build. Set by
// LauncherApp::showPreview; the headless renders name their files by them.

#include <cstddef>
#include <cstdint>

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
};

inline constexpr std::size_t kPreviewCount = 8;

// The state's name, used for file names; "" for a value that names no state.
const char* previewName(Preview preview);

} // namespace vlm::launcher
