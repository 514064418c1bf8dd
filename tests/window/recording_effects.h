#pragma once
// Effects for the window's tests that do nothing but note each call with its
// arguments as text, so a test sees what a press asked of the world outside.

#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "launcher/window/effects.h"
#include "ui/settings.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vlm::test {

struct EffectCall {
    std::string effect; // the method's name
    std::vector<std::string> arguments;
    bool operator==(const EffectCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const EffectCall& call) {
    out << call.effect << "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        out << (i > 0 ? ", " : "") << '"' << call.arguments[i] << '"';
    }
    return out << ")";
}

// Nothing starts and nothing opens; a save counts as done, a link as opened.
class RecordingEffects final : public launcher::Effects {
public:
    // The calls since the last take, oldest first.
    std::vector<EffectCall> take() { return std::exchange(calls, {}); }

    void openDiscDialog(const std::shared_ptr<launcher::DialogPicks>&) override {
        note("openDiscDialog", {});
    }
    void openWorkspaceDialog(const std::shared_ptr<launcher::DialogPicks>&,
                             const std::string& folder) override {
        note("openWorkspaceDialog", {folder});
    }
    bool openUrl(const std::string& url) override {
        note("openUrl", {url});
        return true;
    }
    void setClipboard(const std::string& text) override { note("setClipboard", {text}); }
    SDL_Process* startGame(const std::filesystem::path& repo, const launcher::BuiltFrom&,
                           const std::string& disc, std::string&) override {
        note("startGame", {launcher::pathUtf8(repo), disc});
        return nullptr;
    }
    bool startInstall(launcher::Installer&, const launcher::InstallAction& action,
                      const launcher::ChildEnvironment&) override {
        std::vector<std::string> arguments = {action.label};
        arguments.insert(arguments.end(), action.argv.begin(), action.argv.end());
        note("startInstall", std::move(arguments));
        return false;
    }
    bool startBuild(launcher::Pipeline&, const launcher::PipelineOptions& options,
                    const launcher::ChildEnvironment&) override {
        note("startBuild", {launcher::pathUtf8(options.disc), launcher::pathUtf8(options.workspace),
                            std::to_string(options.jobs)});
        return false;
    }
    std::optional<base::UserFileSave> saveChoices(const launcher::LauncherConfig& config,
                                                  const std::filesystem::path& file, std::string&) override {
        note("saveChoices", {launcher::pathUtf8(file), launcher::formatConfig(config)});
        return base::UserFileSave::Saved;
    }
    std::optional<base::UserFileSave> savePicture(const std::string& path, ui::Settings& settings,
                                                  std::string&) override {
        note("savePicture", {path, "scale " + std::to_string(settings.scale)});
        return base::UserFileSave::Saved;
    }
    bool loadSettings(const std::string& path, ui::Settings&, std::string&) override {
        note("loadSettings", {path});
        return true;
    }

private:
    void note(const char* effect, std::vector<std::string> arguments) {
        calls.push_back({effect, std::move(arguments)});
    }

    std::vector<EffectCall> calls;
};

} // namespace vlm::test
