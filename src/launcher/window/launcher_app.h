#pragma once
// The launcher window's application object: everything the five wizard pages
// show and change, the page-flow rules, and the bookkeeping done at the start
// of every frame. One instance, built by the window road after the window and
// the GPU device exist; it is fed every SDL event and drawn once per frame, all
// on the main thread. Its own threads (tool check, install, build) hand their
// results over through the locked or atomic members noted below.

#include "launcher/build_stages.h"
#include "launcher/child_process.h"
#include "launcher/disc_info.h"
#include "launcher/installer.h"
#include "launcher/launcher_config.h"
#include "launcher/payload.h"
#include "launcher/pipeline.h"
#include "launcher/product_stages.h"
#include "launcher/tool_checker.h"
#include "launcher/window/frame_pacer.h"
#include "launcher/window/preview.h"
#include "ui/icons.h"
#include "ui/settings.h"

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

enum class Page : std::uint8_t { Disc, Tools, Options, Build, Play };
inline constexpr std::size_t kPageCount = 5;

inline constexpr std::array<const char*, kPageCount> kPageNames = {"Your disc", "Tools", "Options", "Build",
                                                                   "Play"};
inline constexpr std::array<ui::Icon, kPageCount> kPageIcons = {
    ui::Icon::Disc, ui::Icon::Wrench, ui::Icon::Sliders, ui::Icon::Gear, ui::Icon::Play};

// The disc-image dialog's filters.
inline constexpr std::array<SDL_DialogFileFilter, 2> kDiscFilters = {
    {{"Disc images", "iso"}, {"All files", "*"}}};

// What the file dialogs picked, handed from their callbacks (any thread) to the
// window, which empties it once per frame. Always held by a shared pointer, so
// a callback that arrives after the window has gone still writes into live memory.
struct DialogPicks {
    std::mutex mutex; // guards both fields
    std::optional<std::string> disc;
    std::optional<std::string> workspace;
};

// The dialog callbacks (SDL's signature). `userdata` is a heap-allocated
// shared pointer to the DialogPicks, which the callback takes over and deletes;
// only the first path is kept.
void onDiscPicked(void* userdata, const char* const* files, int filter);
void onWorkspacePicked(void* userdata, const char* const* files, int filter);

// One button of the footer's right-hand side, as the current state decides it.
struct FooterButton {
    enum class Action : std::uint8_t { Continue, ToggleDetails, Cancel, Build };
    Action action;
    const char* label;
    ui::Icon icon;
    bool primary;
    bool enabled;
};

// Members are public: the pages, the preview states and the page renders all
// work on this one state, like the fields of a document.
class LauncherApp {
public:
    // `repo` is the source tree in checkout mode and empty in release mode;
    // `commandLine` carries the values given on the command line; `persist`
    // lets the object read and write the user's files (false in headless renders),
    // the choices in `configFile` and the installer's log beside it.
    LauncherApp(std::filesystem::path repo, std::optional<Payload> payload, SDL_Window* window,
                const LauncherConfig& commandLine, bool persist,
                std::filesystem::path configFile = configPath());
    ~LauncherApp();
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    void handleEvent(const SDL_Event& event);
    // Between ImGui::NewFrame and ImGui::Render: the frame update, then the whole window.
    void draw();

    void setDisc(const std::string& path);
    std::filesystem::path buildRepo() const;
    BuiltFrom builtFrom() const;
    std::filesystem::path sourceRoot() const;
    ChildEnvironment childEnvironment() const;

    bool pageDone(Page which) const;
    bool pageReachable(Page which) const;
    void goTo(Page which);

    void writeGameSettings();
    void startBuild();
    void checkToolsAsync();
    void runInstall(const InstallAction& action);
    void launchGame();
    void showPreview(Preview preview);

    // The file dialogs; they open only while live. Their picks arrive in a later frame.
    void openDiscDialog();
    void openWorkspaceDialog();

    // How much of the picture moves, for the frame loop's pacing; and whether a
    // wake-up from `source` changes what the current page shows.
    Motion motion() const;
    bool shows(WakeSource source) const;

    // The footer as the current page and state decide it.
    bool backShown() const;
    std::vector<FooterButton> footerButtons() const;

    // The frame's parts and the pages.
    void updateFrame();
    void drawBackground();
    void drawSidebar(float width);
    void drawFooter();
    void drawDiscPage();
    void drawToolsPage();
    void drawOptionsPage();
    void drawBuildPage();
    void drawPlayPage();
    void drawLogTools();
    std::string bugReport() const;

    std::filesystem::path repo;
    std::optional<Payload> payload;
    SDL_Window* window; // parent of the file dialogs; not owned
    std::filesystem::path configFile;
    LauncherConfig config;
    Page page = Page::Disc;
    bool live = true;
    bool persist;
    double now = 0; // ImGui::GetTime at the start of the frame; every time stamp uses it
    std::optional<DiscInfo> disc;
    bool dragging = false;
    // The tool check's thread, its running flag and the latest report under its mutex.
    ToolChecker tools;
    double commandCopiedAt = -10;
    // The install's thread and the state it shares with the window.
    Installer installer;
    bool awaitingInstaller = false;
    double installPolledAt = 0;
    ui::Settings settings;
    std::string settingsPath;
    Pipeline pipeline{productSteps()};
    bool showDetails = false;
    bool scrollLogToEnd = false;
    bool wasRunning = false;
    std::string logText;
    std::uint64_t logVersionShown = ~std::uint64_t{0};
    bool logActive = false;
    // Frames in which the rebuilt log text is still scrolled to its end: the
    // field that first appears knows its height only from its second frame.
    int logScrollFrames = 0;
    double logCopiedAt = -10;
    StageStates previewStages{};
    std::string previewError;
    std::vector<std::string> previewLog;
    std::string launchError;
    std::shared_ptr<DialogPicks> picks = std::make_shared<DialogPicks>();
    // The built test, cached so the disk is asked at most twice a second.
    mutable bool builtCached = false;
    mutable double builtTestedAt = -1;

private:
    bool discRecognised() const;
    bool toolsReady() const;
    bool built() const;
};

} // namespace vlm::launcher
