#pragma once
// Identifies a disc image on a thread of its own: the hash file of a source
// tree can be large, and the window must not wait for it before its first frame.

#include "launcher/disc/disc_info.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vlm::launcher {

// One identification at a time; its members are called from one thread (the
// window's); the destructor waits for the identification under way.
class DiscIdentifier {
public:
    DiscIdentifier() = default;
    ~DiscIdentifier();
    DiscIdentifier(const DiscIdentifier&) = delete;
    DiscIdentifier& operator=(const DiscIdentifier&) = delete;

    // inspectDisc of the two, on the thread; an earlier identification is
    // waited for and its result dropped.
    void start(std::filesystem::path sourceRoot, std::string imagePath);
    // The result once it is in, handed out once; nothing while it runs or after forget().
    std::optional<DiscInfo> take();
    // The identification under way is no longer wanted; returns at once.
    void forget();
    // True until the identification under way has ended (wanted or not).
    bool running() const { return busy; }
    // Called on the thread once a result is in, so a window can take it at once;
    // set it before the first start.
    void setWakeUp(std::function<void()> wake) { wakeUp = std::move(wake); }

private:
    void join();

    std::atomic<bool> busy{false};
    std::function<void()> wakeUp;
    std::thread thread;
    std::mutex mutex; // guards the two below
    bool wanted = false;
    std::optional<DiscInfo> found;
};

} // namespace vlm::launcher
