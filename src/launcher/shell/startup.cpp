#include "launcher/shell/startup.h"

#include "launcher/shell/console_build.h"
#include "launcher/window/window_road.h"
#include "launcher_version.h"

#include <SDL3/SDL.h>
#include <cstdio>

namespace vlm::launcher {

int launcherMain(int argc, char** argv) {
    int exitCode = 0;
    const std::optional<CommandLine> line = parseCommandLine(argc, argv, exitCode);
    if (!line) {
        std::fputs(kUsage, stderr);
        if (exitCode == 0) {
            std::fprintf(stderr, "vlm-launcher %s\n", kLauncherVersion);
        }
        return exitCode;
    }
    SDL_SetAppMetadata("Velmora Launcher", kLauncherVersion, "org.velmora.launcher");
    // A --repo forces checkout mode; otherwise a payload beside the program means release mode.
    std::string payloadProblem;
    const std::optional<Payload> payload = line->repo.empty() ? findPayload(payloadProblem) : std::nullopt;
    if (line->build) {
        return runConsoleBuild(*line, payload, payloadProblem);
    }
    return runWindow(*line, payload, payloadProblem);
}

} // namespace vlm::launcher
