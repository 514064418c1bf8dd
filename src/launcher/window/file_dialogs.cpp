#include "launcher/window/file_dialogs.h"

namespace vlm::launcher {
namespace {

// Takes over the heap copy of the shared pointer that the dialog was given, so
// the picks stay alive however late the callback comes.
void storePick(void* userdata, const char* const* files, std::optional<std::string> DialogPicks::*field) {
    const std::unique_ptr<std::shared_ptr<DialogPicks>> picks(
        static_cast<std::shared_ptr<DialogPicks>*>(userdata));
    if (files == nullptr || files[0] == nullptr) {
        return; // a dialog error or a cancelled dialog
    }
    std::lock_guard lock((*picks)->mutex);
    (**picks).*field = files[0];
}

} // namespace

void onDiscPicked(void* userdata, const char* const* files, int) {
    storePick(userdata, files, &DialogPicks::disc);
}

void onWorkspacePicked(void* userdata, const char* const* files, int) {
    storePick(userdata, files, &DialogPicks::workspace);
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

} // namespace vlm::launcher
