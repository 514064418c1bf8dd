#include "launcher/window/effects.h"

#include "launcher/window/game_launch.h"

#include <SDL3/SDL_clipboard.h>
#include <SDL3/SDL_misc.h>

namespace vlm::launcher {

// --- The system ---

void SystemEffects::openDiscDialog(const std::shared_ptr<DialogPicks>& picks) {
    launcher::openDiscDialog(window, picks);
}

void SystemEffects::openWorkspaceDialog(const std::shared_ptr<DialogPicks>& picks,
                                        const std::string& folder) {
    launcher::openWorkspaceDialog(window, picks, folder);
}

bool SystemEffects::openUrl(const std::string& url) {
    return SDL_OpenURL(url.c_str());
}

void SystemEffects::setClipboard(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}

SDL_Process* SystemEffects::startGame(const std::filesystem::path& repo, const BuiltFrom& from,
                                      const std::string& disc, std::string& error) {
    return launcher::startGame(repo, from, disc, error);
}

bool SystemEffects::startInstall(Installer& installer, const InstallAction& action,
                                 const ChildEnvironment& environment) {
    return installer.runInstall(action, environment);
}

bool SystemEffects::startBuild(Pipeline& pipeline, const PipelineOptions& options,
                               const ChildEnvironment& environment) {
    pipeline.start(options, environment);
    return true;
}

std::optional<base::UserFileSave> SystemEffects::saveChoices(const LauncherConfig& config,
                                                             const std::filesystem::path& file,
                                                             std::string& reason) {
    return saveConfig(config, file, reason);
}

std::optional<base::UserFileSave> SystemEffects::savePicture(const std::string& path, ui::Settings& settings,
                                                             std::string& reason) {
    return ui::savePictureSettings(path, settings, reason);
}

bool SystemEffects::loadSettings(const std::string& path, ui::Settings& settings, std::string& reason) {
    return ui::loadSettings(path, settings, reason);
}

// --- The quiet world ---

void QuietEffects::openDiscDialog(const std::shared_ptr<DialogPicks>&) {}

void QuietEffects::openWorkspaceDialog(const std::shared_ptr<DialogPicks>&, const std::string&) {}

bool QuietEffects::openUrl(const std::string&) {
    return true;
}

void QuietEffects::setClipboard(const std::string&) {}

SDL_Process* QuietEffects::startGame(const std::filesystem::path&, const BuiltFrom&, const std::string&,
                                     std::string&) {
    return nullptr;
}

bool QuietEffects::startInstall(Installer&, const InstallAction&, const ChildEnvironment&) {
    return false;
}

bool QuietEffects::startBuild(Pipeline&, const PipelineOptions&, const ChildEnvironment&) {
    return false;
}

std::optional<base::UserFileSave> QuietEffects::saveChoices(const LauncherConfig&,
                                                            const std::filesystem::path&, std::string&) {
    return std::nullopt;
}

std::optional<base::UserFileSave> QuietEffects::savePicture(const std::string&, ui::Settings&, std::string&) {
    return std::nullopt;
}

bool QuietEffects::loadSettings(const std::string&, ui::Settings&, std::string&) {
    return true;
}

} // namespace vlm::launcher
