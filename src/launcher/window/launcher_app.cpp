#include "launcher/window/launcher_app.h"

#include "launcher/paths.h"

#include <SDL3/SDL_cpuinfo.h>
#include <imgui.h>
#include <system_error>
#include <utility>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

// The disk is asked whether the game is built at most this often.
constexpr double kBuiltTestSeconds = 0.5;
// While an outside installer works, the tools are looked at again this often.
constexpr double kInstallerPollSeconds = 5;

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(utf8Path(path), error);
}

// Takes over the heap copy of the shared pointer that the dialog was given, so
// the picks stay alive however late the callback comes.
void storePick(void* userdata, const char* const* files, std::optional<std::string> DialogPicks::*field) {
    const std::unique_ptr<std::shared_ptr<DialogPicks>> picks(
        static_cast<std::shared_ptr<DialogPicks>*>(userdata));
    if (files == nullptr || files[0] == nullptr) {
        return; // a dialog error or a cancelled dialog
    }
    {
        std::lock_guard lock((*picks)->mutex);
        (**picks).*field = files[0];
    }
    wakeFrameLoop(WakeSource::Other);
}

} // namespace

void onDiscPicked(void* userdata, const char* const* files, int) {
    storePick(userdata, files, &DialogPicks::disc);
}

void onWorkspacePicked(void* userdata, const char* const* files, int) {
    storePick(userdata, files, &DialogPicks::workspace);
}

LauncherApp::LauncherApp(fs::path repo, std::optional<Payload> payload, SDL_Window* window,
                         const LauncherConfig& commandLine, bool persist, fs::path configFile)
    : repo(std::move(repo)), payload(std::move(payload)), window(window), configFile(std::move(configFile)),
      config(loadConfig(this->configFile)), persist(persist),
      installer(this->configFile.parent_path() / "install.log") {
    // The workers' news wakes the window's loop at once (nothing happens without a loop).
    pipeline.setWakeUp([] { wakeFrameLoop(WakeSource::Build); });
    tools.setWakeUp([] { wakeFrameLoop(WakeSource::Other); });
    installer.state()->wakeUp = [] {
        wakeFrameLoop(WakeSource::Other);
    };
    if (!commandLine.disc.empty()) {
        config.disc = commandLine.disc;
    }
    if (!commandLine.workspace.empty()) {
        config.workspace = commandLine.workspace;
    }
    if (commandLine.jobs > 0) {
        config.jobs = commandLine.jobs;
    }
    if (config.workspace.empty()) {
        config.workspace = this->payload ? defaultGamesFolder() : pathUtf8(this->repo.parent_path());
    }
    if (config.jobs < 1) {
        config.jobs = defaultJobs();
    }
    settingsPath = ui::defaultSettingsPath();
    if (persist) {
        ui::loadSettings(settingsPath, settings);
    }
    if (!config.disc.empty() && isRegularFile(config.disc)) {
        setDisc(config.disc);
    }
    checkToolsAsync();
    if (discRecognised()) {
        page = launcherBuilt(buildRepo(), builtFrom()) ? Page::Play : Page::Tools;
    }
}

LauncherApp::~LauncherApp() {
    // The pipeline joins its worker and the installer waits for its thread
    // (about 2 s at most) when they are destroyed.
    pipeline.cancel();
    tools.wait();
}

// --- State ---

void LauncherApp::setDisc(const std::string& path) {
    disc = inspectDisc(sourceRoot(), path);
    config.disc = path;
    if (live && persist) {
        saveConfig(config, configFile);
    }
}

fs::path LauncherApp::buildRepo() const {
    return payload ? unpackedSource(utf8Path(config.workspace)) : repo;
}

BuiltFrom LauncherApp::builtFrom() const {
    return {utf8Path(config.workspace), payload ? payload->version : std::string(), utf8Path(config.disc)};
}

fs::path LauncherApp::sourceRoot() const {
    return payload ? payload->source : repo;
}

ChildEnvironment LauncherApp::childEnvironment() const {
    return launcherEnvironment(payload ? &*payload : nullptr, buildRepo());
}

void LauncherApp::writeGameSettings() {
    if (live && persist) {
        ui::saveSettings(settingsPath, settings);
    }
}

void LauncherApp::startBuild() {
    if (!live || !persist || pipeline.running || !disc) {
        return;
    }
    saveConfig(config, configFile);
    writeGameSettings();
    PipelineOptions options;
    options.repo = buildRepo();
    options.disc = utf8Path(config.disc);
    options.workspace = utf8Path(config.workspace);
    options.jobs = config.jobs;
    options.payload = payload;
    pipeline.start(options, childEnvironment());
    // A run that ends before the next frame still counts as one that ended.
    wasRunning = true;
}

void LauncherApp::checkToolsAsync() {
    tools.checkToolsAsync(childEnvironment(), payload ? &*payload : nullptr, sourceRoot());
}

void LauncherApp::runInstall(const InstallAction& action) {
    if (installer.runInstall(action, childEnvironment(), live)) {
        awaitingInstaller = false;
    }
}

// --- Events ---

void LauncherApp::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_DROP_BEGIN:
        dragging = true;
        break;
    case SDL_EVENT_DROP_COMPLETE:
        dragging = false;
        break;
    case SDL_EVENT_DROP_FILE:
        dragging = false;
        // A build reads the disc it was started with: a drop during it is ignored.
        if (event.drop.data != nullptr && !pipeline.running) {
            setDisc(event.drop.data);
            page = Page::Disc;
        }
        break;
    default:
        break;
    }
}

// --- Page flow ---

bool LauncherApp::discRecognised() const {
    return disc && disc->recognised;
}

bool LauncherApp::toolsReady() const {
    const std::optional<ToolReport> report = tools.report();
    return report && report->ready();
}

bool LauncherApp::built() const {
    if (now < builtTestedAt || now - builtTestedAt > kBuiltTestSeconds) {
        builtCached = launcherBuilt(buildRepo(), builtFrom());
        builtTestedAt = now;
    }
    return builtCached;
}

bool LauncherApp::pageDone(Page which) const {
    switch (which) {
    case Page::Disc:
        return discRecognised();
    case Page::Tools:
        return toolsReady();
    case Page::Options:
        return true;
    case Page::Build:
        if (!live) {
            return page == Page::Play;
        }
        return !pipeline.running && built();
    case Page::Play:
        break;
    }
    return false;
}

bool LauncherApp::pageReachable(Page which) const {
    switch (which) {
    case Page::Disc:
        return true;
    case Page::Tools:
        return discRecognised();
    case Page::Options:
    case Page::Build:
        return discRecognised() && toolsReady();
    case Page::Play:
        return pageDone(Page::Build);
    }
    return false;
}

void LauncherApp::goTo(Page which) {
    if (pageReachable(which)) {
        page = which;
    }
}

// --- Frame update ---

void LauncherApp::updateFrame() {
    now = ImGui::GetTime();

    InstallState& install = *installer.state();
    if (install.finished.exchange(false)) {
        awaitingInstaller = install.waiting;
        installPolledAt = now;
        checkToolsAsync();
    }

    if (awaitingInstaller && !tools.running() && now - installPolledAt > kInstallerPollSeconds) {
        const std::optional<ToolReport> report = tools.report();
        if (report && !report->checks.empty() && report->checks.front().found) {
            awaitingInstaller = !report->checks.front().problem.empty();
        }
        installPolledAt = now;
        if (awaitingInstaller) {
            checkToolsAsync();
        }
    }

    std::optional<std::string> pickedDisc;
    std::optional<std::string> pickedWorkspace;
    {
        std::lock_guard lock(picks->mutex);
        pickedDisc = std::exchange(picks->disc, std::nullopt);
        pickedWorkspace = std::exchange(picks->workspace, std::nullopt);
    }
    if (pickedDisc) {
        setDisc(*pickedDisc);
    }
    if (pickedWorkspace) {
        // A running build keeps the workspace it was started with.
        config.workspace = std::move(*pickedWorkspace);
        if (live && persist) {
            saveConfig(config, configFile);
        }
    }

    const bool running = pipeline.running;
    if (live && wasRunning && !running) {
        if (pipeline.succeeded) {
            if (page == Page::Build) {
                page = Page::Play;
            }
        } else {
            showDetails = true;
            scrollLogToEnd = true;
        }
    }
    wasRunning = running;
}

// --- File dialogs ---

void LauncherApp::openDiscDialog() {
    if (!live) {
        return;
    }
    SDL_ShowOpenFileDialog(onDiscPicked, new std::shared_ptr<DialogPicks>(picks), window, kDiscFilters.data(),
                           static_cast<int>(kDiscFilters.size()), nullptr, false);
}

void LauncherApp::openWorkspaceDialog() {
    if (!live) {
        return;
    }
    SDL_ShowOpenFolderDialog(onWorkspacePicked, new std::shared_ptr<DialogPicks>(picks), window,
                             config.workspace.c_str(), false);
}

} // namespace vlm::launcher
