#pragma once
// What the frame benchmarks measure: processor time of the calling thread,
// so the Vulkan driver's and other threads' work stays out of the figures.

#include <algorithm>
#include <ctime>
#include <vector>

namespace vlm::bench {

inline double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace vlm::bench
