#pragma once
// What the Tools page works with: the tool check on its thread, the install the
// launcher runs, the wait for an outside installer and the copied command.

#include "launcher/toolchain/installer.h"
#include "launcher/toolchain/tool_checker.h"

#include <filesystem>
#include <utility>

namespace vlm::launcher {

struct ToolState {
    explicit ToolState(std::filesystem::path installLog) : installer(std::move(installLog)) {}

    // The check's thread, its running flag and the latest report under its mutex.
    ToolChecker check;
    // The install's thread and the state it shares with the window.
    Installer installer;
    bool awaitingInstaller = false;
    double installPolledAt = 0;
    double commandCopiedAt = -10;
};

} // namespace vlm::launcher
