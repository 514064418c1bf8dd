#include "launcher/window/launcher_app.h"

#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"

#include <SDL3/SDL_cpuinfo.h>
#include <algorithm>
#include <imgui.h>
#include <system_error>
#include <utility>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

// The disk is asked whether the game is built at most this often.
constexpr double kBuiltTestSeconds = 0.5;
// A press of Cancel this soon after a start belongs to a double click on the start.
constexpr double kCancelGuardSeconds = 0.5;
// While an outside installer works, the tools are looked at again this often.
constexpr double kInstallerPollSeconds = 5;

} // namespace

LauncherApp::LauncherApp(fs::path repo, std::optional<Payload> payload, Effects& effects,
                         const LauncherConfig& commandLine, fs::path configFile, RunSteps steps)
    : payload(std::move(payload)), configFile(std::move(configFile)),
      tools(this->configFile.parent_path() / "install.log"), pipeline(std::move(steps)),
      repo(std::move(repo)), world(&effects) {
    std::string reason;
    config = loadConfig(this->configFile, reason);
    if (!reason.empty()) {
        configProblem =
            base::userFileProblem(base::UserFileSave::Unreadable, this->configFile, reason, kChoicesNotSaved);
    }
    // The workers' news wakes the window's loop at once (nothing happens without a loop).
    pipeline.setWakeUp([] { wakeFrameLoop(WakeSource::Build); });
    discIdentifier.setWakeUp([] { wakeFrameLoop(WakeSource::Other); });
    tools.check.setWakeUp([] { wakeFrameLoop(WakeSource::Other); });
    tools.installer.state()->wakeUp = [] {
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
        config.workspace = defaultWorkspace(this->payload.has_value(), this->repo);
    }
    if (config.jobs < 1) {
        config.jobs = defaultJobs();
    }
    if (lastRunUnfinished(utf8Path(config.workspace))) {
        unfinishedRun = unfinishedBuild();
    }
    settingsPath = ui::defaultSettingsPath();
    if (!world->loadSettings(settingsPath, settings, reason)) {
        settingsProblem = base::userFileProblem(base::UserFileSave::Unreadable, utf8Path(settingsPath),
                                                reason, ui::kPictureNotSaved);
    }
    // A disc named on the command line is looked at whatever it is, so the
    // page says why a pipe or a folder is no disc; a remembered one that went is forgotten.
    if (!commandLine.disc.empty() || (!config.disc.empty() && isRegularFile(utf8Path(config.disc)))) {
        setDisc(config.disc, DiscRoad::Remembered);
    }
    checkToolsAsync();
    showStartingPage();
}

LauncherApp::~LauncherApp() {
    // The pipeline joins its worker and the installer waits for its thread
    // (about 2 s at most) when they are destroyed.
    pipeline.cancel();
    tools.check.wait();
}

// --- State ---

bool LauncherApp::setDisc(const std::string& path, DiscRoad road) {
    if ((road == DiscRoad::Drop || road == DiscRoad::Typed) && building()) {
        return false;
    }
    discRoad = road; // the disc shown before stays until this one is known
    discIdentifier.start(sourceRoot(), path);
    config.disc = path;
    rememberChoices();
    return true;
}

void LauncherApp::setWorkspace(std::string path) {
    // A running build keeps the workspace it was started with.
    config.workspace = std::move(path);
    rememberChoices();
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

void LauncherApp::rememberChoices() {
    std::string reason;
    if (const std::optional<base::UserFileSave> saved = world->saveChoices(config, configFile, reason)) {
        configProblem = base::userFileProblem(*saved, configFile, reason, kChoicesNotSaved);
    }
}

void LauncherApp::setJobs(int jobs, bool letGo) {
    config.jobs = jobs;
    if (letGo) {
        rememberChoices();
    }
}

bool LauncherApp::choosePicture(const ui::Settings& picture) {
    const ui::Settings before = settings;
    settings = picture;
    if (writeGameSettings()) {
        return true;
    }
    settings = before; // a choice the file did not take never shows as taken
    return false;
}

bool LauncherApp::writeGameSettings() {
    std::string reason;
    const std::optional<base::UserFileSave> saved = world->savePicture(settingsPath, settings, reason);
    if (!saved) {
        return true;
    }
    settingsProblem = base::userFileProblem(*saved, utf8Path(settingsPath), reason, ui::kPictureNotSaved);
    return settingsProblem.empty();
}

void LauncherApp::launchGame() {
    launchError.clear();
    writeGameSettings();
    if (SDL_Process* process = world->startGame(buildRepo(), builtFrom(), config.disc, launchError)) {
        game.started(process, gameLog(utf8Path(config.workspace)), now);
    }
}

void LauncherApp::startBuild() {
    if (building() || !disc) {
        return;
    }
    rememberChoices();
    writeGameSettings();
    if (!world->startBuild(pipeline, runOptions(config, payload, repo), childEnvironment())) {
        return;
    }
    buildStartedAt = now;
    // A run that ends before the next frame still counts as one that ended.
    wasRunning = true;
}

void LauncherApp::cancelBuild() {
    if (building() && now - buildStartedAt >= kCancelGuardSeconds) {
        pipeline.cancel();
    }
}

void LauncherApp::checkToolsAsync() {
    tools.check.checkToolsAsync(childEnvironment(), payload ? &*payload : nullptr, sourceRoot());
}

void LauncherApp::runInstall(const InstallAction& action) {
    if (world->startInstall(tools.installer, action, childEnvironment())) {
        tools.awaitingInstaller = false;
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
        if (event.drop.data != nullptr && setDisc(event.drop.data, DiscRoad::Drop)) {
            page = Page::Disc;
        }
        break;
    default:
        break;
    }
}

// --- Page flow ---

void LauncherApp::showStartingPage() {
    if (discRecognised()) {
        page = launcherBuilt(buildRepo(), builtFrom()) ? Page::Play : Page::Tools;
    }
}

bool LauncherApp::discRecognised() const {
    return disc && disc->recognised;
}

bool LauncherApp::toolsReady() const {
    const std::optional<ToolReport> report = tools.check.report();
    return report && report->ready();
}

bool LauncherApp::built() const {
    if (now < builtTestedAt || now - builtTestedAt > kBuiltTestSeconds) {
        builtCached = launcherBuilt(buildRepo(), builtFrom());
        builtTestedAt = now;
    }
    return builtCached;
}

bool discDone(const LauncherApp& app) {
    return app.discRecognised();
}

bool toolsDone(const LauncherApp& app) {
    return app.toolsReady();
}

bool alwaysDone(const LauncherApp&) {
    return true;
}

bool buildDone(const LauncherApp& app) {
    if (app.showsPreview()) {
        return app.page == Page::Play;
    }
    return !app.building() && app.built();
}

bool neverDone(const LauncherApp&) {
    return false;
}

bool alwaysReachable(const LauncherApp&) {
    return true;
}

bool afterDisc(const LauncherApp& app) {
    return app.discRecognised();
}

bool afterTools(const LauncherApp& app) {
    return app.discRecognised() && app.toolsReady();
}

bool afterBuild(const LauncherApp& app) {
    return app.pageDone(Page::Build);
}

bool LauncherApp::pageDone(Page which) const {
    return static_cast<std::size_t>(which) < kPageCount && pageEntry(which).done(*this);
}

bool LauncherApp::pageReachable(Page which) const {
    return static_cast<std::size_t>(which) < kPageCount && pageEntry(which).reachable(*this);
}

void LauncherApp::goTo(Page which) {
    if (pageReachable(which)) {
        page = which;
    }
}

void LauncherApp::backTo(Page which) {
    if (which < page) {
        page = which;
    }
}

void LauncherApp::back() {
    if (page != Page::Disc) {
        backTo(static_cast<Page>(static_cast<int>(page) - 1));
    }
}

// --- Frame update ---

void LauncherApp::updateFrame() {
    now = ImGui::GetTime();

    if (std::optional<DiscInfo> found = discIdentifier.take()) {
        disc = std::move(found);
        if (discRoad == DiscRoad::Remembered && page == Page::Disc) {
            showStartingPage();
        }
        if (discRoad == DiscRoad::Typed && disc->recognised) {
            discPath = PathEntry{}; // the card shows it; the next dialog may open
        }
    }

    InstallState& install = *tools.installer.state();
    if (install.finished.exchange(false)) {
        tools.awaitingInstaller = install.waiting;
        tools.installPolledAt = now;
        checkToolsAsync();
    }

    if (tools.awaitingInstaller && !tools.check.running() &&
        now - tools.installPolledAt > kInstallerPollSeconds) {
        const std::optional<ToolReport> report = tools.check.report();
        if (report && !report->checks.empty() && report->checks.front().found) {
            tools.awaitingInstaller = !report->checks.front().problem.empty();
        }
        tools.installPolledAt = now;
        if (tools.awaitingInstaller) {
            checkToolsAsync();
        }
    }

    DialogPicks::Picked picked = picks->take();
    if (picked.disc) {
        setDisc(*picked.disc, DiscRoad::Dialog);
    }
    if (picked.workspace) {
        setWorkspace(std::move(*picked.workspace));
    }
    // Where no dialog can open, a field takes the path instead.
    for (auto [failure, entry] :
         {std::pair{&picked.discFailure, &discPath}, std::pair{&picked.workspaceFailure, &workspacePath}}) {
        if (*failure) {
            entry->reason = std::move(**failure);
            entry->focus = true;
        }
    }

    game.poll(now);

    const RunView run = pipeline.snapshot();
    // The end of the live run is acted on where it is shown, not under a preview.
    if (wasRunning && !run.running && !showsPreview()) {
        focusPrimary = true; // Cancel has gone: "Build again" or "Play" takes its place
        if (run.succeeded) {
            if (page == Page::Build) {
                page = Page::Play;
            }
        } else if (!run.cancelled) {
            buildLog.showDetails = true;
            buildLog.scrollToEnd = true;
        }
    }
    wasRunning = run.running;
}

// --- The run the pages show, and the preview states ---

RunView PipelineRun::view(std::size_t logLines) const {
    RunView view = pipeline.snapshot(logLines);
    if (!view.failure && view.error.empty() && !view.running &&
        std::all_of(view.stages.begin(), view.stages.end(),
                    [](const StageState& s) { return s.status == StageState::Status::Waiting; })) {
        view.failure = unfinished; // until a run starts
    }
    return view;
}

RunView PreviewRun::view(std::size_t logLines) const {
    RunView view;
    view.stages = stages;
    view.error = error;
    view.failure = failure;
    view.errorCause = failure ? failure->cause : std::string();
    view.running = std::any_of(view.stages.begin(), view.stages.end(),
                               [](const StageState& s) { return s.status == StageState::Status::Running; });
    const std::size_t first = log.size() > logLines ? log.size() - logLines : 0;
    view.log.assign(log.begin() + static_cast<std::ptrdiff_t>(first), log.end());
    return view;
}

bool LauncherApp::building() const {
    return pipeline.snapshot().running;
}

RunView LauncherApp::runView(std::size_t logLines) const {
    return runs->view(logLines);
}

bool LauncherApp::showsPreview() const {
    return runs != &liveRun;
}

void LauncherApp::showPreview(Preview which) {
    PreviewState state = previewState(which, payload ? &*payload : nullptr);
    world = &quiet; // the example choices are never saved, and nothing a page does reaches the desktop
    settings = ui::Settings{};
    config.disc = kExampleDisc;
    config.workspace = kExampleWorkspace;
    config.jobs = kExampleJobs;
    discIdentifier.forget();
    disc = std::move(state.disc);
    // Waits for a check the constructor started, so it cannot overwrite the canned report.
    tools.check.publish(std::move(state.report));
    // Nothing of an earlier state may show through.
    preview = std::move(state.run);
    runs = &preview;
    configProblem.clear();
    settingsProblem.clear();
    buildLog = BuildLogView{};
    buildLog.scrollToEnd = true;
    buildLog.showDetails = state.showDetails;
    if (state.page) {
        page = *state.page;
    }
}

} // namespace vlm::launcher
