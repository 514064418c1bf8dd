// The Build page: the stages with their status, detail, time and
// progress, the overall share with an estimate, the run's error and, on demand,
// the build log with its tools. Start and cancel live in the footer.

#include "launcher/window/build_summary.h"
#include "launcher/window/build_view.h"
#include "launcher/window/failure_actions.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/log_tools.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
#include "ui/palette.h"
#include "ui/theme.h"

#include <SDL3/SDL_timer.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <imgui.h>
#include <string>
#include <utility>
#include <vector>

namespace vlm::launcher {
namespace {

using Status = StageState::Status;
using ui::Icon;
using ui::packed;

// How many log lines each view holds.
constexpr std::size_t kLogTextLines = 1000;
constexpr std::size_t kLiveLogLines = 300;
constexpr float kPastTheEnd = BuildLogView::kScrollEnd;
// The log's lines that stay in view under the error, however short the window.
constexpr int kLogLinesInView = 6;

// The lines as the finished log's field shows them: each followed by a line
// feed and broken at words to fit `width`, since Dear ImGui 1.92.2's text
// fields do not wrap.
std::string wrappedLog(const std::vector<std::string>& lines, float width) {
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    std::string text;
    for (const std::string& line : lines) {
        const char* at = line.c_str();
        const char* end = at + line.size();
        do {
            const char* cut = font->CalcWordWrapPosition(size, at, end, width);
            if (cut == at) {
                ++cut; // a glyph wider than the field still moves on
            }
            text.append(at, cut);
            text += '\n';
            at = cut;
            while (at < end && *at == ' ') {
                ++at;
            }
        } while (at < end);
    }
    return text;
}

// Where the finished log's field scrolls to: the marked failing line a third
// of the way down, or the end.
float logScroll(const std::string& text, float height) {
    const std::size_t mark = text.find(kFailingLineMark);
    if (mark == std::string::npos) {
        return kPastTheEnd;
    }
    const auto line =
        static_cast<float>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(mark), '\n'));
    return std::max(line * ImGui::GetTextLineHeight() - height / 3, 0.0f);
}

double fractionalPart(double value) {
    return value - std::floor(value);
}

// A bar over the available width: gold up to `fraction` with a passing shimmer,
// or, for a negative (unknown) fraction, a block sweeping across.
void progressBar(double fraction, float h, double now) {
    const double t = ui::decorationClock(now);
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, h));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + w, p.y + h);
    list->AddRectFilled(p, q, packed(ui::kWhite, 16), h / 2);
    if (fraction >= 0) {
        const float f = std::max(static_cast<float>(std::clamp(fraction, 0.0, 1.0)) * w, h);
        list->AddRectFilled(p, ImVec2(p.x + f, q.y), packed(ui::kGold), h / 2);
        const float x = static_cast<float>(fractionalPart(t * 0.35)) * f;
        list->PushClipRect(p, ImVec2(p.x + f, q.y), true);
        list->AddRectFilledMultiColor(ImVec2(p.x + x - 3 * h, p.y), ImVec2(p.x + x, q.y),
                                      packed(ui::kWhite, 0), packed(ui::kWhite, 90), packed(ui::kWhite, 90),
                                      packed(ui::kWhite, 0));
        list->PopClipRect();
    } else {
        const float b = 0.28f * w;
        const float left = (w + b) * static_cast<float>(fractionalPart(t * 0.45)) - b;
        list->PushClipRect(p, q, true);
        list->AddRectFilled(ImVec2(p.x + left, p.y), ImVec2(p.x + left + b, q.y), packed(ui::kGold, 191));
        list->PopClipRect();
    }
}

// A stage the user stopped ends neutral, not as a failure.
void stageMark(ImDrawList* list, ImVec2 c, float s, Status status, bool cancelled, double now) {
    switch (status) {
    case Status::Waiting:
        list->AddCircle(c, 0.36f * s, packed(ui::kMuted, 153), 0, 1.5f);
        break;
    case Status::Running:
        spinnerArc(list, c, 0.42f * s, now);
        break;
    case Status::Done:
        badge(list, c, s / 2, packed(kStatusGreen, 56), Icon::Check, 0.8f * s, packed(kStatusGreen));
        break;
    case Status::Failed:
        if (cancelled) {
            badge(list, c, s / 2, packed(ui::kWhite, 16), Icon::Close, 0.7f * s, packed(ui::kMuted));
        } else {
            badge(list, c, s / 2, packed(kErrorRed, 56), Icon::Close, 0.7f * s, packed(kErrorRed));
        }
        break;
    case Status::AlreadyDone:
        badge(list, c, s / 2, packed(ui::kWhite, 16), Icon::Check, 0.8f * s, packed(ui::kMuted));
        break;
    case Status::Count: // not a status
        break;
    }
}

void stageRow(Stage which, const StageState& stage, bool cancelled, std::uint64_t ticks, double now) {
    const float fs = ImGui::GetFontSize();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const float l = ImGui::GetTextLineHeight();
    stageMark(ImGui::GetWindowDrawList(), ImVec2(p.x + 0.65f * fs, p.y + l / 2), 1.15f * fs, stage.status,
              cancelled, now);

    ImGui::SetCursorScreenPos(ImVec2(p.x + 1.8f * fs, p.y));
    const bool waiting = stage.status == Status::Waiting;
    ImGui::PushStyleColor(ImGuiCol_Text, waiting ? packed(ui::kMuted) : packed(ui::kInk));
    ImGui::TextUnformatted(stageTitle(which));
    ImGui::PopStyleColor();

    const std::string info = stageFigures(stage, ticks);
    if (!info.empty()) {
        ImGui::SameLine();
        const float width = ImGui::CalcTextSize(info.c_str()).x;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(std::max(p.x + w - width, at.x), at.y));
        ImGui::PushStyleColor(ImGuiCol_Text, packed(ui::kMuted));
        ImGui::TextUnformatted(info.c_str());
        ImGui::PopStyleColor();
    }

    if (stage.status == Status::Running) {
        ImGui::SetCursorScreenPos(ImVec2(p.x + 1.8f * fs, ImGui::GetCursorScreenPos().y + 0.1f * fs));
        progressBar(stage.progress, 0.32f * fs, now);
        if (!stage.note.empty()) {
            ImGui::SetCursorScreenPos(ImVec2(p.x + 1.8f * fs, ImGui::GetCursorScreenPos().y + 0.15f * fs));
            ui::icon(Icon::Info, 1.1f * fs, packed(ui::kGold));
            ImGui::SameLine(0.0f, 0.4f * fs);
            wrappedText(stage.note.c_str(), packed(ui::kInk));
        }
    }
    gap(0.25f);
}

} // namespace

void drawBuildPage(LauncherApp& app) {
    title("Build",
          "Everything happens on this computer. You can keep using it meanwhile; closing the launcher "
          "stops the build.");
    const float fs = ImGui::GetFontSize();
    BuildLogView& log = app.buildLog;
    const RunView shown = app.runView();
    const StageStates& stages = shown.stages;
    const std::uint64_t ticks = app.pipeline.milliseconds();

    if (std::any_of(stages.begin(), stages.end(),
                    [](const StageState& s) { return s.status != Status::Waiting; })) {
        ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 1.3f);
        ImGui::Text("%d%%", shownPercent(stages));
        ImGui::PopFont();
        if (shown.running) {
            if (const std::string time = summaryTime(stages, ticks); !time.empty()) {
                ImGui::SameLine(0.0f, 0.8f * fs);
                ImGui::AlignTextToFramePadding();
                ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(packed(ui::kMuted)), "%s", time.c_str());
            }
        }
        progressBar(overallFraction(stages), 0.7f * fs, app.now);
        gap(0.6f);
    }

    for (const Stage which : kStages) {
        stageRow(which, stages[which], shown.cancelled, ticks, app.now);
    }
    // "Start building" saved the choices: a save that failed is said where it was made.
    problemLine(app.configProblem);
    problemLine(app.settingsProblem);

    if (shown.cancelled) {
        gap(0.2f);
        iconLine(Icon::Info, 1.2f, 0.5f, packed(ui::kMuted), "Stopped: you cancelled the build.");
    } else if (shown.error.empty() && shown.failure) {
        // Said before any run of this start: the last one did not end.
        gap(0.2f);
        iconLine(Icon::Info, 1.2f, 0.5f, packed(ui::kInk), shown.failure->cause.c_str());
    } else if (!shown.error.empty()) {
        gap(0.2f);
        iconLine(Icon::Warning, 1.2f, 0.5f, packed(kErrorRed), shown.error.c_str());
        if (!shown.errorCause.empty()) {
            // In plain text under the red message's text.
            const float indent = (1.2f + 0.5f) * fs;
            ImGui::Indent(indent);
            wrappedText(shown.errorCause.c_str(), packed(ui::kInk));
            ImGui::Unindent(indent);
        }
    }

    // A preview with a log shows it open.
    if (!log.showDetails && (!app.showsPreview() || app.preview.log.empty())) {
        return;
    }
    gap(0.3f);
    drawLogTools(app);
    // The log fills what is left of the page's view and scrolls inside itself,
    // so the title and the stages stay in view; it never gets fewer lines than
    // a reader needs, and where the view is too short for both, the page
    // scrolls to its end, so the error and the log's last lines share it.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float view = ImGui::GetWindowHeight();
    const float least = kLogLinesInView * ImGui::GetTextLineHeight() + 2 * style.FramePadding.y;
    const float height = std::max(view - ImGui::GetCursorPosY() - 0.2f * fs, least);
    const bool reveal = std::exchange(log.scrollToEnd, false);
    const bool resized = std::exchange(log.pageView, view) != view;
    if (reveal || resized) {
        log.scrollFrames = 2;
    }
    ImGui::PushStyleColor(ImGuiCol_FrameBg, packed(ui::kShadow, 150));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, packed(ui::kShadow, 150));
    ImGui::PushStyleColor(ImGuiCol_Text, packed(ui::kMuted));
    if (!shown.running) {
        const float frame = style.FramePadding.x * 2 + style.ScrollbarSize;
        const float width = std::max(ImGui::GetContentRegionAvail().x - frame - fs, fs);
        // Never replaced while the user selects in it.
        if (!log.active &&
            (log.versionShown != shown.logVersion || log.text.empty() || log.wrapWidth != width)) {
            std::vector<std::string> lines = app.runView(kLogTextLines).log;
            if (shown.failure) {
                markFailingLine(lines, shown.failure->evidence);
            }
            log.text = wrappedLog(lines, width);
            log.scrollY = logScroll(log.text, height);
            log.versionShown = shown.logVersion;
            log.wrapWidth = width;
            log.scrollFrames = 2;
        }
        // A field out of view begins no window of its own: the scroll waits for it.
        if (log.scrollFrames > 0 && ImGui::IsRectVisible(ImVec2(width, height))) {
            // Any height past the end is clamped to it; FLT_MAX itself means "no scroll target".
            ImGui::SetNextWindowScroll(ImVec2(-1.0f, log.scrollY));
            --log.scrollFrames;
        }
        ImGui::InputTextMultiline("##log", log.text.data(), log.text.size() + 1, ImVec2(-FLT_MIN, height),
                                  ImGuiInputTextFlags_ReadOnly);
        log.active = ImGui::IsItemActive();
    } else {
        if (std::exchange(log.scrollFrames, 0) > 0) {
            ImGui::SetNextWindowScroll(ImVec2(-1.0f, kPastTheEnd));
        }
        ImGui::BeginChild("##log", ImVec2(-FLT_MIN, height), ImGuiChildFlags_Borders);
        const bool atBottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 2 * fs;
        ImGui::PushTextWrapPos(0.0f);
        for (const std::string& line : app.runView(kLiveLogLines).log) {
            ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
        }
        ImGui::PopTextWrapPos();
        if (atBottom) {
            ImGui::SetScrollHereY(1.0f);
        }
        ImGui::EndChild();
    }
    ImGui::PopStyleColor(3);
    // Once shown, and again whenever the page's height or its view changes.
    const float end = ImGui::GetCursorPosY();
    if (std::exchange(log.pageEnd, end) != end || reveal || resized) {
        ImGui::SetScrollHereY(1.0f);
    }
}

} // namespace vlm::launcher
