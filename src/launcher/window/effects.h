#pragma once
// Everything the launcher window asks of the world outside it: the file
// dialogs, the system's browser and file manager, the clipboard, the game, the
// installers, the build, and the user's own files. The interactive window talks
// to the system; previews and headless renders to a quiet world that does
// nothing, so what they show can never reach the user's files or desktop.

#include "base/user_file.h"
#include "launcher/foundation/child_process.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/pipeline/pipeline.h"
#include "launcher/stages/build_stages.h"
#include "launcher/toolchain/installer.h"
#include "launcher/window/file_dialogs.h"
#include "ui/settings.h"

#include <SDL3/SDL_process.h>
#include <SDL3/SDL_video.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vlm::launcher {

class Effects {
public:
    Effects() = default;
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;
    virtual ~Effects() = default;

    // The disc-image dialog, and the folder dialog opening on `folder`; their
    // picks arrive in `picks` in a later frame.
    virtual void openDiscDialog(const std::shared_ptr<DialogPicks>& picks) = 0;
    virtual void openWorkspaceDialog(const std::shared_ptr<DialogPicks>& picks,
                                     const std::string& folder) = 0;
    // A folder ("file://...") or a web page in the system's handler; false when the system could not open it.
    virtual bool openUrl(const std::string& url) = 0;
    virtual void setClipboard(const std::string& text) = 0;

    // The game built in `repo` (startGame of game_launch.h): null when it did
    // not start, with `error` set when there is something to say.
    virtual SDL_Process* startGame(const std::filesystem::path& repo, const BuiltFrom& from,
                                   const std::string& disc, std::string& error) = 0;
    // Whether the install started on `installer`'s thread.
    virtual bool startInstall(Installer& installer, const InstallAction& action,
                              const ChildEnvironment& environment) = 0;
    // Whether the run started on `pipeline`'s worker.
    virtual bool startBuild(Pipeline& pipeline, const PipelineOptions& options,
                            const ChildEnvironment& environment) = 0;

    // launcher.ini, and the picture settings in the game's settings file (which
    // keeps what the game wrote meanwhile, and leaves `settings` as saved):
    // how the save went, none when nothing was written.
    virtual std::optional<base::UserFileSave>
    saveChoices(const LauncherConfig& config, const std::filesystem::path& file, std::string& reason) = 0;
    virtual std::optional<base::UserFileSave> savePicture(const std::string& path, ui::Settings& settings,
                                                          std::string& reason) = 0;
    // The game's settings file into `settings`; false, with `reason`, when it is there but cannot be read.
    virtual bool loadSettings(const std::string& path, ui::Settings& settings, std::string& reason) = 0;
};

// The interactive window's: SDL's dialogs over `window`, links, clipboard and processes, and the files.
class SystemEffects final : public Effects {
public:
    explicit SystemEffects(SDL_Window* window) : window(window) {}

    void openDiscDialog(const std::shared_ptr<DialogPicks>& picks) override;
    void openWorkspaceDialog(const std::shared_ptr<DialogPicks>& picks, const std::string& folder) override;
    bool openUrl(const std::string& url) override;
    void setClipboard(const std::string& text) override;
    SDL_Process* startGame(const std::filesystem::path& repo, const BuiltFrom& from, const std::string& disc,
                           std::string& error) override;
    bool startInstall(Installer& installer, const InstallAction& action,
                      const ChildEnvironment& environment) override;
    bool startBuild(Pipeline& pipeline, const PipelineOptions& options,
                    const ChildEnvironment& environment) override;
    std::optional<base::UserFileSave> saveChoices(const LauncherConfig& config,
                                                  const std::filesystem::path& file,
                                                  std::string& reason) override;
    std::optional<base::UserFileSave> savePicture(const std::string& path, ui::Settings& settings,
                                                  std::string& reason) override;
    bool loadSettings(const std::string& path, ui::Settings& settings, std::string& reason) override;

private:
    SDL_Window* window; // parent of the file dialogs; not owned
};

// Previews and headless renders: nothing opens, starts or is read or written.
// A link counts as opened, so no page offers it to copy instead.
class QuietEffects final : public Effects {
public:
    void openDiscDialog(const std::shared_ptr<DialogPicks>& picks) override;
    void openWorkspaceDialog(const std::shared_ptr<DialogPicks>& picks, const std::string& folder) override;
    bool openUrl(const std::string& url) override;
    void setClipboard(const std::string& text) override;
    SDL_Process* startGame(const std::filesystem::path& repo, const BuiltFrom& from, const std::string& disc,
                           std::string& error) override;
    bool startInstall(Installer& installer, const InstallAction& action,
                      const ChildEnvironment& environment) override;
    bool startBuild(Pipeline& pipeline, const PipelineOptions& options,
                    const ChildEnvironment& environment) override;
    std::optional<base::UserFileSave> saveChoices(const LauncherConfig& config,
                                                  const std::filesystem::path& file,
                                                  std::string& reason) override;
    std::optional<base::UserFileSave> savePicture(const std::string& path, ui::Settings& settings,
                                                  std::string& reason) override;
    bool loadSettings(const std::string& path, ui::Settings& settings, std::string& reason) override;
};

} // namespace vlm::launcher
