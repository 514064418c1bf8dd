#pragma once
// The choices the launcher remembers from one start to the next, kept in
// launcher.ini in the user's preference folder, and the defaults used when a
// choice is missing. A file that cannot be read gives the defaults and is never
// replaced; the window tells the user why.

#include "base/user_file.h"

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

// Where the choices go when there is no preference folder.
inline constexpr const char* kFallbackConfigFile = "vlm-launcher.ini";
// What the window says of a launcher.ini it cannot read.
inline constexpr const char* kChoicesNotSaved = "the disc, workspace and jobs chosen here are not remembered";

// launcher.ini in the preference folder (created on the way), or
// kFallbackConfigFile in the current folder when there is none.
std::filesystem::path configPath();

// Where the two files went when there was no preference folder for one of them
// (the game, started elsewhere, would not find its settings there): a sentence
// for the Options page, or "" when both are in their preference folders.
std::string fallbackLocationNote(const std::filesystem::path& configFile, const std::string& settingsPath);

// The record described by launcher.ini's text (lines end at LF or CR LF);
// unknown keys and odd lines are ignored.
LauncherConfig parseConfig(std::string_view text);
// launcher.ini's text for `config`: three lines, with line breaks removed from the paths.
std::string formatConfig(const LauncherConfig& config);

// Defaults when the file is missing or cannot be read; `reason` says why for
// one that is there (a folder, a pipe, a file over 1 MiB, no permission).
LauncherConfig loadConfig(const std::filesystem::path& file, std::string& reason);
// Replaces the file as a whole (see base::rewriteUserFile); `reason` says why not.
base::UserFileSave saveConfig(const LauncherConfig& config, const std::filesystem::path& file,
                              std::string& reason);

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
// The most jobs the Options page offers: one per logical processor.
int mostJobsOffered();
// The most jobs a build runs at once: four times as many.
int maxJobs();
// The job count a build runs with: `requested` when positive, at most maxJobs();
// defaultJobs() otherwise. The one rule; callers pass its result down.
int jobsToRun(int requested);

// atoi's reading (blanks, sign, leading digits, 0 without any), but saturating
// where atoi's result would be undefined.
int leadingInteger(const std::string& text);

} // namespace vlm::launcher
