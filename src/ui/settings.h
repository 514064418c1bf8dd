#pragma once
// The game's settings record and its INI file. The game reads the file at
// start and its in-game menu writes it back; the launcher pre-fills it before
// it starts the game.

#include "base/user_file.h"
#include "gfx/pad_config.h"

#include <SDL3/SDL_gpu.h>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vlm::ui {

// How the picture fills the window.
enum class AspectMode : std::uint8_t { Auto, Ratio4x3, Ratio16x9, Native, Stretch };
// How the picture is scaled up.
enum class ScaleFilter : std::uint8_t { Sharp, Smooth, Nearest };
// Where the frame-rate counter sits.
enum class ScreenCorner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// One value of an enumeration with its name in the file.
template <typename T>
struct Named {
    T value;
    const char* name;
};

inline constexpr std::array<Named<AspectMode>, 5> kAspects = {{
    {AspectMode::Auto, "auto"},
    {AspectMode::Ratio4x3, "4:3"},
    {AspectMode::Ratio16x9, "16:9"},
    {AspectMode::Native, "native"},
    {AspectMode::Stretch, "stretch"},
}};
inline constexpr std::array<Named<ScaleFilter>, 3> kFilters = {{
    {ScaleFilter::Sharp, "sharp"},
    {ScaleFilter::Smooth, "smooth"},
    {ScaleFilter::Nearest, "nearest"},
}};
inline constexpr std::array<Named<ScreenCorner>, 4> kCorners = {{
    {ScreenCorner::TopLeft, "top-left"},
    {ScreenCorner::TopRight, "top-right"},
    {ScreenCorner::BottomLeft, "bottom-left"},
    {ScreenCorner::BottomRight, "bottom-right"},
}};
inline constexpr std::array<Named<SDL_GPUPresentMode>, 3> kPresentModes = {{
    {SDL_GPU_PRESENTMODE_VSYNC, "vsync"},
    {SDL_GPU_PRESENTMODE_MAILBOX, "mailbox"},
    {SDL_GPU_PRESENTMODE_IMMEDIATE, "immediate"},
}};
inline constexpr std::array<Named<gfx::ControllerSelection>, 3> kSelections = {{
    {gfx::ControllerSelection::Any, "any"},
    {gfx::ControllerSelection::One, "one"},
    {gfx::ControllerSelection::None, "none"},
}};

// The game's configuration. Fields carry the names of their keys in the file;
// a default-constructed record holds the defaults.
struct Settings {
    bool fullscreen = false;
    std::int32_t width = 0; // window size in pixels, 0 to 16384
    std::int32_t height = 0;
    AspectMode aspect = AspectMode::Auto;
    ScaleFilter filter = ScaleFilter::Sharp;
    bool integer_scale = false;
    SDL_GPUPresentMode present = SDL_GPU_PRESENTMODE_VSYNC;
    bool remove_line_blend = true;
    std::uint32_t scale = 1;   // internal resolution as a multiple of the PS2's, 1 to 8
    std::int32_t volume = 100; // percent, 0 to 100
    bool muted = false;
    bool mute_in_background = false;
    gfx::PadConfig controls = gfx::PadConfig::defaults();
    bool back_start_menu = true;
    std::int32_t ui_scale = 100; // percent, 50 to 250
    bool show_fps = false;
    ScreenCorner fps_corner = ScreenCorner::TopRight;
    bool notifications = true;
    bool pause_in_menu = true;
    bool pause_in_background = false;
    bool hide_idle_cursor = true;
    float fast_forward_speed = 2.0f; // speed multiple, 0 to 16

    bool operator==(const Settings&) const = default;
};

// The whole file text, written the same whatever the process locale.
std::string serializeSettings(const Settings& settings);
// Overwrites only the fields that `text` sets validly; never fails.
void parseSettings(std::string_view text, Settings& settings);
// False only when the file exists but cannot be read (also a pipe, a device,
// a file over 1 MiB); `settings` is then untouched and `reason` says why.
bool loadSettings(const std::string& path, Settings& settings);
bool loadSettings(const std::string& path, Settings& settings, std::string& reason);
// Writes a temporary file beside `path` and moves it over, so a crash or a full
// disk never leaves a half-written file in place. True when it is in place.
bool saveSettings(const std::string& path, const Settings& settings);
// `text` with the lines of `scale`, `fullscreen` and `aspect` saying the values
// of `picture` (added to their sections, or the sections added, where missing)
// and every other byte as it was: the file is the game's and its player's.
std::string editPictureSettings(std::string_view text, const Settings& picture);
// The launcher's save: the file is read again and edited with
// editPictureSettings (a missing one is written whole), so what the game's own
// menu wrote meanwhile stays. On success `settings` holds the file as saved. A
// file that is there but cannot be read is left as it is. `beforeRename` is
// rewriteUserFile's.
base::UserFileSave savePictureSettings(const std::string& path, Settings& settings, std::string& reason,
                                       const std::function<void()>& beforeRename = {});
// Where the settings go when there is no preference folder.
inline constexpr const char* kFallbackSettingsFile = "velmora-settings.ini";
// What the launcher says of an unreadable settings file.
inline constexpr const char* kPictureNotSaved = "the picture settings are not saved";

// VLM_SETTINGS_FILE, else "settings.ini" in the preference folder, else
// kFallbackSettingsFile in the current folder.
std::string defaultSettingsPath();

} // namespace vlm::ui
