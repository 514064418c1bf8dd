// The Options page: where the game's files go, how many compile jobs the build
// uses, and three picture settings of the game. Every change is saved at once,
// and a picture choice the game's file did not take is not shown as taken.

#include "base/text.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>

namespace vlm::launcher {
namespace {

using ui::AspectMode;
using ui::Icon;
using ui::packed;

constexpr const char* kScales[] = {"1x", "2x", "3x", "4x"};
constexpr const char* kModes[] = {"Windowed", "Fullscreen"};
constexpr const char* kAspects[] = {"Auto", "4:3", "16:9"};

void experimentalNote() {
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 0.84f);
    wrappedText(
        "Experimental for now: the game may run slower or look wrong in places. You can switch back at "
        "any time.",
        packed(kWarningAmber));
    ImGui::PopFont();
}

// The jobs slider. With the keyboard's focus, Left and Right (or the pad's)
// move it, as a slider does in every toolkit; Tab, Enter and Space leave it a
// slider, and it becomes a field to type in only when asked, by Ctrl+Enter or
// a double click.
bool jobsSlider(int& jobs, int most) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id = ImGui::GetID("##jobs");
    const bool typing = ImGui::TempInputIsActive(id);
    const bool focused = g.NavId == id && g.ActiveId != id;
    const bool asked = (g.NavActivateId == id && g.IO.KeyCtrl) ||
                       (g.HoveredIdPreviousFrame == id && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left));
    if (asked) {
        g.NavActivateId = id; // the slider opens its field when activated with this wish
        g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
    } else if (g.NavActivateId == id) {
        // Enter or Space alone: the arrows already move it, and a slider held by
        // the keyboard would take the next Enter for itself.
        g.NavActivateId = 0;
    }
    int step = 0;
    if (focused) {
        constexpr ImGuiKey kLess[] = {ImGuiKey_LeftArrow, ImGuiKey_GamepadDpadLeft};
        constexpr ImGuiKey kMore[] = {ImGuiKey_RightArrow, ImGuiKey_GamepadDpadRight};
        for (int i = 0; i < 2; ++i) {
            // Taken from the focus's moves for as long as the slider holds the focus.
            ImGui::SetKeyOwner(kLess[i], id);
            ImGui::SetKeyOwner(kMore[i], id);
            step += ImGui::IsKeyPressed(kMore[i], ImGuiInputFlags_Repeat, id) ? 1 : 0;
            step -= ImGui::IsKeyPressed(kLess[i], ImGuiInputFlags_Repeat, id) ? 1 : 0;
        }
    }
    const ImGuiSliderFlags flags = typing || asked ? ImGuiSliderFlags_None : ImGuiSliderFlags_NoInput;
    bool moved = ImGui::SliderInt("##jobs", &jobs, 1, most, "", flags);
    if (step != 0) {
        const int stepped = std::clamp(jobs + step, 1, most);
        moved = moved || stepped != jobs;
        jobs = stepped;
    }
    return moved;
}

enum class PictureControl : std::uint8_t { Scale, Mode, Aspect };

// Which picture control's save failed last, kept in the window's storage so it
// outlasts the frame: its problem is shown under it, where the player just
// clicked. A problem that came otherwise (at start, at a launch) has no control.
class FailedControl {
public:
    FailedControl()
        : storage(*ImGui::GetStateStorage()), which(ImGui::GetID("picture-failed")),
          problem(ImGui::GetID("picture-problem")), reveal(ImGui::GetID("picture-reveal")) {}

    // Where the settings problem goes: under the control whose save it stopped, else at the top.
    int placeOf(const std::string& text) const {
        return storage.GetInt(problem) == hashOf(text) ? storage.GetInt(which, kTop) : kTop;
    }

    // Asks the app to save a change at once. One the file did not take goes back
    // there, and its problem will show under this control.
    void choose(LauncherApp& app, const ui::Settings& picture, PictureControl control) {
        if (app.choosePicture(picture)) {
            return;
        }
        storage.SetInt(which, static_cast<int>(control));
        storage.SetInt(problem, hashOf(app.settingsProblem));
        storage.SetBool(reveal, true);
    }

    void problemBeside(const LauncherApp& app, PictureControl control) {
        if (app.settingsProblem.empty() || placeOf(app.settingsProblem) != static_cast<int>(control)) {
            return;
        }
        problemLine(app.settingsProblem);
        // Scrolled into view once, in the frame it failed.
        if (storage.GetBool(reveal)) {
            ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleEdgeY);
            storage.SetBool(reveal, false);
        }
    }

    static constexpr int kTop = -1;

private:
    static int hashOf(const std::string& text) { return static_cast<int>(ImHashStr(text.c_str())); }

    ImGuiStorage& storage;
    ImGuiID which;
    ImGuiID problem;
    ImGuiID reveal;
};

} // namespace

void drawOptionsPage(LauncherApp& app) {
    title("Options",
          "Nothing here is final: you can change any of these at any time, here or in the game's menu "
          "(press F1 while playing).");
    if (const std::string note = fallbackLocationNote(app.configFile, app.settingsPath); !note.empty()) {
        wrappedText(note.c_str(), packed(kWarningAmber));
        gap(0.4f);
    }
    // A problem no control of this page met (the file could not be read at start) stands at its top.
    FailedControl failed;
    if (!app.settingsProblem.empty() && failed.placeOf(app.settingsProblem) == FailedControl::kTop) {
        problemLine(app.settingsProblem);
        gap(0.4f);
    }

    ui::sectionHeader("Files");
    if (ui::beginSettings("files")) {
        ui::settingRow("Game files", "The disc's files are copied here; your saves live with them.");
        wrappedText(base::shownPath(extractedDisc(utf8Path(app.config.workspace))).c_str(),
                    ImGui::GetColorU32(ImGuiCol_Text));
        ImGui::BeginDisabled(app.building() || app.showsPreview());
        if (ui::iconButton("Change...", Icon::Folder, false)) {
            app.effects().openWorkspaceDialog(app.picks, app.config.workspace);
        }
        PathEntry& entry = app.workspacePath;
        if (entry.focus && entry.typed[0] == '\0') {
            // The field opens on the folder in use, to be changed rather than typed anew.
            entry.typed[app.config.workspace.copy(entry.typed.data(), entry.typed.size() - 1)] = '\0';
        }
        if (!entry.reason.empty() && drawPathEntry("workspace-path", entry)) {
            app.setWorkspace(entry.typed.data());
            entry = PathEntry{}; // the row shows the folder taken; the next dialog may open
        }
        ImGui::EndDisabled();
        problemLine(app.configProblem);
        ui::endSettings();
    }

    ui::sectionHeader("Build");
    if (ui::beginSettings("build")) {
        ui::settingRow("Compile jobs",
                       "More build faster but take more memory. The first build takes about 10 "
                       "minutes with 10 jobs on a recent computer; later ones only redo what "
                       "changed.");
        // A remembered value above this machine's processors shows as the most
        // it can have, and stays remembered until the slider moves.
        const int most = mostJobsOffered();
        int jobs = std::clamp(app.config.jobs, 1, most);
        // The count stands beside the slider: white on the gold grab it could not be read.
        const float fs = ImGui::GetFontSize();
        ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 2.6f * fs, fs));
        const bool moved = jobsSlider(jobs, most);
        // A drag passes through many values: the one it is let go at is saved.
        const bool letGo = ImGui::IsItemDeactivatedAfterEdit() || (moved && !ImGui::IsItemActive());
        ImGui::SameLine(0.0f, 0.8f * fs);
        ImGui::AlignTextToFramePadding();
        ImGui::Text("%d", jobs);
        if (moved || letGo) {
            app.setJobs(jobs, letGo);
        }
        ui::endSettings();
    }

    ui::sectionHeader("Picture");
    if (ui::beginSettings("picture")) {
        ui::Settings picture = app.settings;
        ui::settingRow("Internal resolution",
                       "A multiple of the PS2's own resolution. Above 1x is experimental.", "Experimental");
        int scale = static_cast<int>(std::clamp<std::uint32_t>(picture.scale, 1, 4)) - 1;
        if (ui::segmented("scale", &scale, kScales, 4)) {
            picture.scale = static_cast<std::uint32_t>(scale) + 1;
            failed.choose(app, picture, PictureControl::Scale);
        }
        failed.problemBeside(app, PictureControl::Scale);
        if (app.settings.scale > 1) {
            experimentalNote();
        }

        ui::settingRow("Window");
        int mode = picture.fullscreen ? 1 : 0;
        if (ui::segmented("mode", &mode, kModes, 2)) {
            picture.fullscreen = mode == 1;
            failed.choose(app, picture, PictureControl::Mode);
        }
        failed.problemBeside(app, PictureControl::Mode);

        ui::settingRow("Aspect ratio",
                       "Auto follows the game's own Screen Size option. 16:9 is experimental.",
                       "Experimental");
        // The game's other modes show as 16:9, the nearest of the three.
        int aspect = std::min(static_cast<int>(picture.aspect), 2);
        if (ui::segmented("aspect", &aspect, kAspects, 3)) {
            picture.aspect = static_cast<AspectMode>(aspect);
            failed.choose(app, picture, PictureControl::Aspect);
        }
        failed.problemBeside(app, PictureControl::Aspect);
        if (app.settings.aspect == AspectMode::Ratio16x9) {
            experimentalNote();
        }
        ui::endSettings();
    }
}

} // namespace vlm::launcher
