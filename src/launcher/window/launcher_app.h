#pragma once
// The launcher window's application object: everything the wizard pages
// show and change, the page-flow rules, and the bookkeeping done at the start
// of every frame. One instance, built by the window road after the window and
// the GPU device exist; it is fed every SDL event and drawn once per frame, all
// on the main thread. Its own threads (tool check, install, build) hand their
// results over through the locked or atomic members noted below.

#include "launcher/disc/disc_check.h"
#include "launcher/disc/disc_info.h"
#include "launcher/foundation/child_process.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/payload/payload.h"
#include "launcher/pipeline/pipeline.h"
#include "launcher/stages/build_stages.h"
#include "launcher/stages/product_stages.h"
#include "launcher/toolchain/installer.h"
#include "launcher/toolchain/tool_checker.h"
#include "launcher/window/build_view.h"
#include "launcher/window/effects.h"
#include "launcher/window/file_dialogs.h"
#include "launcher/window/frame_pacer.h"
#include "launcher/window/game_launch.h"
#include "launcher/window/open_link.h"
#include "launcher/window/page_table.h"
#include "launcher/window/preview.h"
#include "launcher/window/tool_state.h"
#include "ui/settings.h"

#include <SDL3/SDL_events.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

// Where a disc path came from. A build reads the disc it was started with:
// while one runs, a drop or a typed path is refused, and a dialog's pick (asked
// for before the build) is taken; the remembered disc comes before any build.
enum class DiscRoad { Remembered, Dialog, Drop, Typed };

// The pages read the state below and change it through the intents (goTo,
// back, setJobs, choosePicture...), which save what they change, and reach the
// world outside through effects(). What only one page keeps lives in that
// page's part (tools, buildLog, picks, preview); what nobody outside reads is private.
class LauncherApp {
public:
    // `repo` is the source tree in checkout mode and empty in release mode;
    // `effects` is the world the window talks to (quiet in headless renders),
    // and outlives the object; `commandLine` carries the values given on the
    // command line; the choices are kept in `configFile`, the installer's log
    // beside it; `steps` are what a build does.
    LauncherApp(std::filesystem::path repo, std::optional<Payload> payload, Effects& effects,
                const LauncherConfig& commandLine, std::filesystem::path configFile = configPath(),
                RunSteps steps = productSteps());
    ~LauncherApp();
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    void handleEvent(const SDL_Event& event);
    // Between ImGui::NewFrame and ImGui::Render: the frame update, then the whole window.
    void draw();
    // The bookkeeping at the start of every frame.
    void updateFrame();

    // A disc path the user chose through `road`, identified off the main thread; a
    // later frame takes the result over. False when the rule for a build refuses it.
    bool setDisc(const std::string& path, DiscRoad road = DiscRoad::Dialog);
    // A new workspace; a running build keeps the one it was started with.
    void setWorkspace(std::string path);
    // The slider's job count; a drag passes through many values, the one it is let go at is saved.
    void setJobs(int jobs, bool letGo);
    // New picture settings, saved at once; false, and the old ones kept, when the file did not take them.
    bool choosePicture(const ui::Settings& picture);
    BuiltFrom builtFrom() const;

    // Whether the live pipeline runs a build, read through its snapshot.
    bool building() const;
    bool discRecognised() const;
    bool toolsReady() const;
    // Whether the game is built for the current choices; the disk is asked at most twice a second.
    bool built() const;
    bool pageDone(Page which) const;
    bool pageReachable(Page which) const;
    // Opens `which` when it may be opened.
    void goTo(Page which);
    // Opens `which`, a page before the current one: going back is always allowed.
    void backTo(Page which);
    // The page before the current one.
    void back();

    // Save the picture settings; a failure is kept in settingsProblem for the
    // pages to show. False only when it tried and the file did not take them.
    bool writeGameSettings();
    void startBuild();
    // Cancels the run under way, unless it started under half a second ago: Start, Cancel
    // and Build again share one spot, so the second click of a double click lands on Cancel.
    void cancelBuild();
    void checkToolsAsync();
    void runInstall(const InstallAction& action);
    void launchGame();
    // Shows a canned state from now on, talking to nobody.
    void showPreview(Preview which);
    // Whether a preview's canned state is shown: what would change it (a tool
    // check, an install, another workspace, a failure's way out) is left alone.
    bool showsPreview() const;
    // The run the pages show, live or the preview's, with the log's last `logLines` lines.
    RunView runView(std::size_t logLines = 0) const;
    // The world outside: dialogs, links, clipboard, processes, the user's files.
    Effects& effects() const { return *world; }

    // How much of the picture moves, for the frame loop's pacing; and whether a
    // wake-up from `source` changes what the current page shows.
    Motion motion() const;
    bool shows(WakeSource source) const;

    // The footer as the current page and state decide it.
    bool backShown() const;
    std::vector<FooterButton> footerButtons() const;
    std::string bugReport() const;

    std::optional<Payload> payload;
    std::filesystem::path configFile;
    LauncherConfig config;
    // Why launcher.ini could not be read or saved the last time; empty when it was.
    std::string configProblem;
    Page page = Page::Disc;
    bool focusPrimary = true; // the page's primary action takes the focus at its next drawing
    double now = 0;           // ImGui::GetTime at the start of the frame; every time stamp uses it
    std::optional<DiscInfo> disc;
    // The disc being identified, off the main thread so that a large hash file
    // cannot hold back a frame; taken over by the frame update.
    DiscIdentifier discIdentifier;
    bool dragging = false;
    ToolState tools;
    ui::Settings settings;
    std::string settingsPath;
    // Why settings.ini could not be read or saved the last time; empty when it was.
    std::string settingsProblem;
    Pipeline pipeline;
    BuildLogView buildLog;
    PreviewRun preview;
    const RunSource* runs = &liveRun; // the live pipeline's, or the preview's once one is shown
    std::string launchError;
    GameRun game;      // the last game started, for the Play page's line about it
    LinkFallback link; // a folder or page the system could not open
    std::shared_ptr<DialogPicks> picks = std::make_shared<DialogPicks>();
    PathEntry discPath;      // the Disc page's field where its dialog failed
    PathEntry workspacePath; // the Options page's field for the workspace

private:
    // The page a recognised disc opens on: Play for a current build, else Tools.
    void showStartingPage();
    // Save launcher.ini; a failure is kept in configProblem.
    void rememberChoices();
    std::filesystem::path buildRepo() const;
    std::filesystem::path sourceRoot() const;
    ChildEnvironment childEnvironment() const;

    // Said on the Build page until a run starts: the last build did not finish.
    std::optional<FailureCause> unfinishedRun;
    PipelineRun liveRun{pipeline, unfinishedRun};
    std::filesystem::path repo;
    Effects* world;              // the constructor's, or the quiet one once a preview is shown
    QuietEffects quiet;          // a preview's
    Page drawnPage = Page::Disc; // the page of the last frame
    bool wasRunning = false;
    double buildStartedAt = -10;              // `now` when the last run was started
    DiscRoad discRoad = DiscRoad::Remembered; // of the disc being identified

    // The built test's last answer and when it was asked.
    mutable bool builtCached = false;
    mutable double builtTestedAt = -1;
};

} // namespace vlm::launcher
