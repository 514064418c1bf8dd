#pragma once
// The file dialogs of the Disc and Options pages. Their picks come back from
// SDL's callbacks (any thread) and the window takes them once per frame.

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_video.h>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vlm::launcher {

// The disc-image dialog's filters.
inline constexpr std::array<SDL_DialogFileFilter, 2> kDiscFilters = {
    {{"Disc images", "iso"}, {"All files", "*"}}};

// What the file dialogs picked. Always held by a shared pointer, so a callback
// that arrives after the window has gone still writes into live memory.
class DialogPicks {
public:
    struct Picked {
        std::optional<std::string> disc;
        std::optional<std::string> workspace;
        // Why a dialog could not open (SDL's error), when it could not.
        std::optional<std::string> discFailure;
        std::optional<std::string> workspaceFailure;
    };

    // The picks since the last take, under the lock, leaving none behind.
    Picked take() {
        const std::lock_guard lock(mutex);
        return std::exchange(picked, Picked{});
    }
    // Changes the picks under the lock (a dialog's callback does).
    template <typename Change>
    void store(Change change) {
        const std::lock_guard lock(mutex);
        change(picked);
    }

private:
    std::mutex mutex;
    Picked picked;
};

// Where no file dialog opens (no portal, no zenity): the reason shown, and the
// path the user types or pastes instead.
struct PathEntry {
    std::string reason; // SDL's, for the log; empty while every dialog opened
    std::array<char, 4096> typed{};
    bool focus = false; // the field takes the keyboard when it appears
};

// That no file chooser is there, and a field for the path with a "Use" button
// beside it. True when Enter or "Use" gives a path, which is then in `entry.typed`.
bool drawPathEntry(const char* id, PathEntry& entry);

// The dialog callbacks (SDL's signature). `userdata` is a heap-allocated
// shared pointer to the DialogPicks, which the callback takes over and deletes;
// only the first path is kept.
void onDiscPicked(void* userdata, const char* const* files, int filter);
void onWorkspacePicked(void* userdata, const char* const* files, int filter);

// Open the dialogs over `window`; the picks arrive in a later frame.
void openDiscDialog(SDL_Window* window, const std::shared_ptr<DialogPicks>& picks);
void openWorkspaceDialog(SDL_Window* window, const std::shared_ptr<DialogPicks>& picks,
                         const std::string& folder);

} // namespace vlm::launcher
