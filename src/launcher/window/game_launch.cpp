#include "launcher/window/game_launch.h"

#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/window/launcher_app.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_process.h>
#include <SDL3/SDL_properties.h>

namespace vlm::launcher {

std::vector<std::string> gameArguments(const std::filesystem::path& repo,
                                       const std::filesystem::path& workspace, const std::string& disc) {
    return {pathUtf8(gamePath(repo)), pathUtf8(extractedDisc(workspace) / kBootName), "--iso=" + disc,
            "--gs=sdlgpu"};
}

std::filesystem::path gameLog(const std::filesystem::path& workspace) {
    return workspace / "vlm.log";
}

bool startGame(const std::filesystem::path& repo, const BuiltFrom& from, const std::string& disc,
               std::string& error) {
    if (!launcherBuilt(repo, from)) {
        error =
            "Build again: the game was built from another release or disc, or its files are missing from " +
            pathUtf8(extractedDisc(from.workspace)) + ".";
        return false;
    }
    const std::vector<std::string> args = gameArguments(repo, from.workspace, disc);
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);

    // Without a log the game still starts, only its output is lost.
    SDL_IOStream* log = SDL_IOFromFile(pathUtf8(gameLog(from.workspace)).c_str(), "w");
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_BACKGROUND_BOOLEAN, true);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    if (log != nullptr) {
        SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_REDIRECT);
        SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_POINTER, log);
        SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_TO_STDOUT_BOOLEAN, true);
    }
    SDL_Process* game = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    if (log != nullptr) {
        SDL_CloseIO(log); // the game holds its own handle to the file
    }
    if (game == nullptr) {
        error = std::string("The game did not start: ") + SDL_GetError();
        return false;
    }
    SDL_DestroyProcess(game); // lets go of it; the game keeps running on its own
    return true;
}

void LauncherApp::launchGame() {
    launchError.clear();
    if (!live) {
        return;
    }
    writeGameSettings();
    startGame(buildRepo(), builtFrom(), config.disc, launchError);
}

} // namespace vlm::launcher
