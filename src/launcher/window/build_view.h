#pragma once
// What the Build page keeps between frames: whether its log shows, the
// finished log's text as last built, and the run it shows, live or canned.

#include "launcher/pipeline/pipeline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vlm::launcher {

// The run the Build page and its footer show: the live pipeline's, or a preview's.
struct RunView {
    StageStates stages{};
    std::string error;
    std::string errorCause; // shown under the error; often empty
    bool running = false;
    bool cancelled = false; // the user stopped it
    std::uint64_t logVersion = 0;
    std::vector<std::string> log; // the last lines asked for, oldest first
};

// The log under the stages, shown on demand.
struct BuildLogView {
    static constexpr std::uint64_t kNothingShown = ~std::uint64_t{0};

    bool showDetails = false;
    bool scrollToEnd = false; // once, at the next frame
    std::string text;         // the finished log as the field shows it
    std::uint64_t versionShown = kNothingShown;
    bool active = false; // the user selects in the field
    // Frames in which the rebuilt log text is still scrolled to its end: the
    // field that first appears knows its height only from its second frame.
    int scrollFrames = 0;
    float wrapWidth = 0; // the width the text was wrapped to
    float pageView = 0;  // the page's visible height when the log was last drawn
    float pageEnd = 0;   // and the height of all it holds
    double copiedAt = -10;
};

} // namespace vlm::launcher
