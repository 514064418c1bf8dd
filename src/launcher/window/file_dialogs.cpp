#include "launcher/window/file_dialogs.h"

#include "launcher/window/frame_pacer.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
#include "ui/widgets.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_log.h>
#include <algorithm>
#include <imgui.h>
#include <utility>

namespace vlm::launcher {
namespace {

// Takes over the heap copy of the shared pointer that the dialog was given, so
// the picks stay alive however late the callback comes.
using Field = std::optional<std::string> DialogPicks::Picked::*;

void storePick(void* userdata, const char* const* files, Field field, Field failure) {
    const std::unique_ptr<std::shared_ptr<DialogPicks>> picks(
        static_cast<std::shared_ptr<DialogPicks>*>(userdata));
    if (files != nullptr && files[0] == nullptr) {
        return; // cancelled
    }
    (*picks)->store([&](DialogPicks::Picked& picked) {
        if (files == nullptr) {
            const char* reason = SDL_GetError();
            picked.*failure =
                reason != nullptr && reason[0] != '\0' ? reason : "no file dialog service was found";
            // SDL's words are for whoever reads the log; the player reads the page's.
            SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "The file dialog could not open: %s",
                        (picked.*failure)->c_str());
        } else {
            picked.*field = files[0];
        }
    });
    wakeFrameLoop(WakeSource::Other); // the pick shows in the next frame, not at the next input
}

} // namespace

void onDiscPicked(void* userdata, const char* const* files, int) {
    storePick(userdata, files, &DialogPicks::Picked::disc, &DialogPicks::Picked::discFailure);
}

void onWorkspacePicked(void* userdata, const char* const* files, int) {
    storePick(userdata, files, &DialogPicks::Picked::workspace, &DialogPicks::Picked::workspaceFailure);
}

void openDiscDialog(SDL_Window* window, const std::shared_ptr<DialogPicks>& picks) {
    SDL_ShowOpenFileDialog(onDiscPicked, new std::shared_ptr<DialogPicks>(picks), window, kDiscFilters.data(),
                           static_cast<int>(kDiscFilters.size()), nullptr, false);
}

void openWorkspaceDialog(SDL_Window* window, const std::shared_ptr<DialogPicks>& picks,
                         const std::string& folder) {
    SDL_ShowOpenFolderDialog(onWorkspacePicked, new std::shared_ptr<DialogPicks>(picks), window,
                             folder.c_str(), false);
}

bool drawPathEntry(const char* id, PathEntry& entry) {
    const float fs = ImGui::GetFontSize();
    wrappedText("No file chooser is available on this system. Type or paste the path here and press Enter:",
                packed(kWarningAmber));
    ImGui::PushID(id);
    ImGui::SetNextItemWidth(
        std::max(ImGui::GetContentRegionAvail().x - iconButtonWidth("Use") - 0.6f * fs, fs));
    if (std::exchange(entry.focus, false)) {
        ImGui::SetKeyboardFocusHere();
    }
    const bool entered = ImGui::InputText("##path", entry.typed.data(), entry.typed.size(),
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0.0f, 0.6f * fs);
    const bool used = ui::iconButton("Use", ui::Icon::Check, false);
    ImGui::PopID();
    return (entered || used) && entry.typed[0] != '\0';
}

} // namespace vlm::launcher
