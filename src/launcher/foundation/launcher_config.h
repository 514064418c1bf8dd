#pragma once
// The choices the launcher remembers from one start to the next, kept in
// launcher.ini in the user's preference folder, and the defaults used when a
// choice is missing. Loading and saving never fail visibly.

#include <filesystem>
#include <string>
#include <string_view>

namespace vlm::launcher {

// The remembered disc, workspace and job count. Empty texts and jobs of 0 or
// less mean "use the default"; main also carries command-line values in it.
struct LauncherConfig {
    std::string disc;
    std::string workspace;
    int jobs = 0;
};

// launcher.ini in the preference folder (created on the way), or
// "vlm-launcher.ini" in the current folder when there is none.
std::filesystem::path configPath();

// The record described by launcher.ini's text; unknown keys and odd lines are ignored.
LauncherConfig parseConfig(std::string_view text);
// launcher.ini's text for `config`: three lines, with line breaks removed from the paths.
std::string formatConfig(const LauncherConfig& config);

// Defaults when the file cannot be read.
LauncherConfig loadConfig(const std::filesystem::path& file);
// A file that cannot be written is silently left as it was.
void saveConfig(const LauncherConfig& config, const std::filesystem::path& file);

// The default workspace in release mode: home / "Velmora", or "Velmora" without a home.
std::string defaultGamesFolder();
// The default workspace of a checkout build: the folder that holds the source tree
// `repo`, as an absolute path with links resolved ("." and "a/b/" name their tree too).
std::filesystem::path checkoutWorkspace(const std::filesystem::path& repo);
// The workspace when none is chosen: defaultGamesFolder() in release mode, else checkoutWorkspace(repo).
std::string defaultWorkspace(bool releaseMode, const std::filesystem::path& repo);

// One job per GiB of memory, at most one per logical processor, never fewer than one.
int jobsFor(int logicalCores, int memoryGiB);
// jobsFor this machine.
int defaultJobs();
// The most jobs a build runs at once: four per logical processor.
int maxJobs();
// The job count a build runs with: `requested` when positive, at most maxJobs();
// defaultJobs() otherwise. The one rule; callers pass its result down.
int jobsToRun(int requested);

// atoi's reading (blanks, sign, leading digits, 0 without any), but saturating
// where atoi's result would be undefined.
int leadingInteger(const std::string& text);

} // namespace vlm::launcher
