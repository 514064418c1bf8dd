#pragma once
// Installs of missing build tools: the offers for each platform (pure builders,
// compiled everywhere so each can be tested anywhere) and the background run of
// an installer that logs to install.log.

#include "launcher/child_process.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::launcher {

// An install the launcher can run itself, behind a button.
struct InstallAction {
    std::string label;
    std::string note; // what will happen, shown with the button
    std::vector<std::string> argv;
    // The command only opens an outside installer and returns; the window then
    // polls the tools until the compiler shows up.
    bool waitsForInstaller = false;
};

// Shared by the window and the detached install thread through a shared pointer.
struct InstallState {
    std::mutex mutex; // guards lastLine and message
    std::string lastLine;
    std::string message; // how a failed install ended; empty otherwise
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false}; // ended, and the window has not reacted yet
    std::atomic<bool> waiting{false};  // an outside installer is still at work
    std::atomic<bool> stop{false};     // the window is closing: stop watching
};

// The Linux offer: a shell command line without any privilege prefix.
struct LinuxInstall {
    std::string command;
    std::string hint;
    std::string note;
};

// The Windows offer.
struct WindowsInstall {
    std::string command;
    std::string hint;
    std::optional<InstallAction> install;
};

// Apple's Command Line Tools (opens Apple's installer).
InstallAction commandLineToolsInstall();

// The rest of the tools through Homebrew.
InstallAction homebrewInstall();

// `distribution` is searched for the distribution's name ("steamos", "debian", ...).
LinuxInstall linuxInstall(std::string_view distribution, bool compilerOnly);

// How the launcher runs a Linux offer with root rights: directly when it is root,
// through pkexec when that is available, otherwise not at all (the command is only
// offered for pasting). The command is always our own fixed text.
std::optional<InstallAction> linuxInstallAction(const LinuxInstall& offer, bool asRoot, bool pkexecFound);

WindowsInstall windowsInstall(bool buildToolsMissing, bool sdkMissing, bool releaseMode);

// "10.0.22621.0\\\r\n" -> "10.0.22621.0".
std::string parseWindowsSdkVersion(std::string_view text);

// An installer's output line as the window shows it: longer than 96 characters
// (UTF-8 code points), it becomes the first 93 followed by "...".
std::string installerLine(std::string_view line);

// Runs one install at a time on a detached thread; the window holds it and polls
// state() every frame. The destructor stops watching and waits up to two seconds
// for the thread to let go; the installer itself keeps running.
class Installer {
public:
    explicit Installer(std::filesystem::path logFile);
    ~Installer();
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    // Starts `action` unless `live` is false or an install is already running;
    // returns whether it started.
    bool runInstall(const InstallAction& action, const ChildEnvironment& environment, bool live);

    const std::shared_ptr<InstallState>& state() const { return install; }
    const std::filesystem::path& logPath() const { return logFile; }

private:
    std::filesystem::path logFile;
    std::shared_ptr<InstallState> install = std::make_shared<InstallState>();
};

} // namespace vlm::launcher
