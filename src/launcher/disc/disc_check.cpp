#include "launcher/disc/disc_check.h"

#include <utility>

namespace vlm::launcher {

DiscIdentifier::~DiscIdentifier() {
    join();
}

void DiscIdentifier::start(std::filesystem::path sourceRoot, std::string imagePath) {
    join();
    {
        std::lock_guard lock(mutex);
        found.reset();
        wanted = true;
    }
    busy = true;
    thread = std::thread([this, sourceRoot = std::move(sourceRoot), imagePath = std::move(imagePath)] {
        DiscInfo info = inspectDisc(sourceRoot, imagePath);
        {
            std::lock_guard lock(mutex);
            if (wanted) {
                found = std::move(info);
            }
            busy = false;
        }
        if (wakeUp) {
            wakeUp();
        }
    });
}

std::optional<DiscInfo> DiscIdentifier::take() {
    std::lock_guard lock(mutex);
    return std::exchange(found, std::nullopt);
}

void DiscIdentifier::forget() {
    std::lock_guard lock(mutex);
    wanted = false;
    found.reset();
}

void DiscIdentifier::join() {
    if (thread.joinable()) {
        thread.join();
    }
}

} // namespace vlm::launcher
