#pragma once
// What the Build page keeps between frames: whether its log shows, the
// finished log's text as last built, and the run it shows, live or canned.

#include "launcher/pipeline/pipeline.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vlm::launcher {

// Where the run the pages show comes from: the live pipeline, or a preview's canned run.
class RunSource {
public:
    RunSource() = default;
    RunSource(const RunSource&) = default;
    RunSource& operator=(const RunSource&) = default;
    virtual ~RunSource() = default;
    // The run, with the log's last `logLines` lines.
    virtual RunView view(std::size_t logLines) const = 0;
};

// The live pipeline's run.
class PipelineRun final : public RunSource {
public:
    // `unfinished` is shown until a run starts.
    PipelineRun(const Pipeline& pipeline, const std::optional<FailureCause>& unfinished)
        : pipeline(pipeline), unfinished(unfinished) {}
    RunView view(std::size_t logLines) const override;

private:
    const Pipeline& pipeline;
    const std::optional<FailureCause>& unfinished;
};

// The log under the stages, shown on demand.
struct BuildLogView {
    static constexpr std::uint64_t kNothingShown = ~std::uint64_t{0};
    // A scroll past the end, clamped to it (FLT_MAX itself means "no scroll target").
    static constexpr float kScrollEnd = 1e9f;

    bool showDetails = false;
    bool scrollToEnd = false; // once, at the next frame
    std::string text;         // the finished log as the field shows it
    std::uint64_t versionShown = kNothingShown;
    bool active = false; // the user selects in the field
    // Frames in which the rebuilt log text is still scrolled to its end: the
    // field that first appears knows its height only from its second frame.
    int scrollFrames = 0;
    float wrapWidth = 0;        // the width the text was wrapped to
    float scrollY = kScrollEnd; // where the text is scrolled to: its end, or the failing line
    float pageView = 0;         // the page's visible height when the log was last drawn
    float pageEnd = 0;          // and the height of all it holds
    double copiedAt = -10;
};

} // namespace vlm::launcher
