#pragma once
// The background run of one installer at a time, which logs to install.log and
// shares its progress with the window through an InstallState.

#include "launcher/foundation/child_process.h"
#include "launcher/toolchain/install_offers.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vlm::launcher {

// Shared by the window and the detached install thread through a shared pointer.
struct InstallState {
    // The lines the window shows, copied under the lock.
    struct Snapshot {
        std::string lastLine;
        std::string message; // how a failed install ended; empty otherwise
    };
    Snapshot snapshot() const {
        const std::lock_guard lock(mutex);
        return {lastLine, message};
    }

    mutable std::mutex mutex; // guards lastLine and message
    std::string lastLine;
    std::string message;
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false}; // ended, and the window has not reacted yet
    std::atomic<bool> waiting{false};  // an outside installer is still at work
    std::atomic<bool> stop{false};     // the window is closing: stop watching
    // Called on the install thread after each new line and at the end; set before the first run.
    std::function<void()> wakeUp;
};

// Runs one install at a time on a detached thread; the window holds it and polls
// state() every frame. The destructor stops watching and waits up to two seconds
// for the thread to let go; the installer itself keeps running.
class Installer {
public:
    explicit Installer(std::filesystem::path logFile);
    ~Installer();
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    // Starts `action` unless an install is already running; returns whether it started.
    bool runInstall(const InstallAction& action, const ChildEnvironment& environment);

    const std::shared_ptr<InstallState>& state() const { return install; }
    const std::filesystem::path& logPath() const { return logFile; }

private:
    std::filesystem::path logFile;
    std::shared_ptr<InstallState> install = std::make_shared<InstallState>();
};

} // namespace vlm::launcher
