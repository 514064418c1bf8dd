#include "launcher/foundation/launcher_config.h"

#include "base/text.h"
#include "launcher/foundation/child_process.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "ui/settings.h"

#include <SDL3/SDL_cpuinfo.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

// Beyond this many jobs per logical processor a build only thrashes.
constexpr int kJobsPerCore = 4;

} // namespace

int leadingInteger(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::filesystem::path configPath() {
    char* folder = SDL_GetPrefPath("Velmora", "Launcher");
    if (folder == nullptr) {
        return kFallbackConfigFile;
    }
    std::filesystem::path file = utf8Path(folder) / "launcher.ini";
    SDL_free(folder);
    return file;
}

std::string fallbackLocationNote(const std::filesystem::path& configFile, const std::string& settingsPath) {
    if (configFile != kFallbackConfigFile && settingsPath != ui::kFallbackSettingsFile) {
        return {};
    }
    std::error_code ignored;
    return "No preference folder could be made, so your choices are kept in " +
           base::shownPath(std::filesystem::absolute(configFile, ignored)) + " and the game's settings in " +
           base::shownPath(std::filesystem::absolute(utf8Path(settingsPath), ignored)) + ".";
}

LauncherConfig parseConfig(std::string_view text) {
    LauncherConfig config;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // A file edited on Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }

        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        if (key == "disc") {
            config.disc = value;
        } else if (key == "workspace") {
            config.workspace = value;
        } else if (key == "jobs") {
            config.jobs = leadingInteger(value);
        }
    }
    return config;
}

std::string formatConfig(const LauncherConfig& config) {
    return "disc=" + base::withoutLineBreaks(config.disc) +
           "\nworkspace=" + base::withoutLineBreaks(config.workspace) +
           "\njobs=" + std::to_string(config.jobs) + "\n";
}

LauncherConfig loadConfig(const std::filesystem::path& file, std::string& reason) {
    std::string text;
    base::readUserFile(file, text, reason);
    return parseConfig(text);
}

base::UserFileSave saveConfig(const LauncherConfig& config, const std::filesystem::path& file,
                              std::string& reason) {
    return base::rewriteUserFile(
        file, [&config](const std::optional<std::string>&) { return formatConfig(config); }, reason);
}

std::string defaultGamesFolder() {
    const std::string home = homeFolder();
    return home.empty() ? std::string("Velmora") : pathUtf8(utf8Path(home) / "Velmora");
}

fs::path checkoutWorkspace(const fs::path& repo) {
    std::error_code error;
    fs::path tree = fs::absolute(repo, error).lexically_normal();
    if (!tree.has_filename()) {
        tree = tree.parent_path(); // "a/b/" names the tree "b"
    }
    const fs::path canonical = fs::weakly_canonical(tree, error);
    return (error ? tree : canonical).parent_path();
}

std::string defaultWorkspace(bool releaseMode, const fs::path& repo) {
    return releaseMode ? defaultGamesFolder() : pathUtf8(checkoutWorkspace(repo));
}

int jobsFor(int logicalCores, int memoryGiB) {
    return std::max(1, std::min(logicalCores, memoryGiB));
}

int defaultJobs() {
    return jobsFor(SDL_GetNumLogicalCPUCores(), SDL_GetSystemRAM() / 1024);
}

int mostJobsOffered() {
    return std::max(1, SDL_GetNumLogicalCPUCores());
}

int maxJobs() {
    return kJobsPerCore * mostJobsOffered();
}

int jobsToRun(int requested) {
    return requested > 0 ? std::min(requested, maxJobs()) : defaultJobs();
}

} // namespace vlm::launcher
