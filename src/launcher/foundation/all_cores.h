#pragma once
// Work on many independent items spread over all the processor's cores.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace vlm::launcher {

// Calls work(i) once for every i below count, spread over all cores, the
// caller's thread among them. Indices go out in order; once a call returns
// false no further ones are handed out.
template <typename Work>
void onAllCores(std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count && !stopped.load(); i = next++) {
            if (!work(i)) {
                stopped = true;
            }
        }
    };
    const std::size_t threadCount =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threadCount; ++i) {
        helpers.emplace_back(worker);
    }
    worker();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

} // namespace vlm::launcher
