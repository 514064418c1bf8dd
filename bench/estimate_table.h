#pragma once
// The compile's time left as shown against the time really left, sampled over
// one compile: the table every 5 % of it and its error figures. Shared by the
// bench of a real build and the one that replays a recorded build.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vlm::bench {

struct EstimateSample {
    double seconds;   // since the run started
    double progress;  // the compile stage's bar
    double stageLeft; // negative: no estimate
    double shownLeft; // the Build page's overall time left
    long residentKb;
    bool largeLeft; // the detail counts large files left
};

// Signed error of a shown time left against the real one, in percent of the real one.
inline double errorPercent(double shown, double real) {
    return real > 0 ? (shown - real) / real * 100.0 : 0.0;
}

inline void printSummary(const std::vector<EstimateSample>& compile, double compileEnd) {
    const double start = compile.front().seconds;
    const double length = compileEnd - start;
    std::printf("compile: %.1f s; time left shown against the real time left, every 5 %% of it:\n", length);
    std::printf("  %5s %9s %9s %11s %11s %8s\n", "at", "progress", "real s", "stage s", "overall s", "error");
    std::size_t next = 0;
    for (int step = 0; step <= 19; ++step) {
        const double at = start + length * step / 20.0;
        while (next + 1 < compile.size() && compile[next + 1].seconds <= at) {
            ++next;
        }
        const EstimateSample& s = compile[next];
        const double real = compileEnd - s.seconds;
        if (s.stageLeft < 0) {
            std::printf("  %4d%% %8.1f%% %9.1f %11s %11s %8s\n", step * 5, s.progress * 100, real, "none",
                        s.shownLeft < 0 ? "none" : "?", "");
        } else {
            std::printf("  %4d%% %8.1f%% %9.1f %11.1f %11.1f %+7.1f%%\n", step * 5, s.progress * 100, real,
                        s.stageLeft, s.shownLeft, errorPercent(s.stageLeft, real));
        }
    }
    double absolute = 0;
    double worstAfterTenth = 0;
    double worstBeforeLastTwentieth = 0; // the last seconds make any small miss a large share
    double withoutEstimate = 0;
    double withoutAfterTenth = 0;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < compile.size(); ++i) {
        const EstimateSample& s = compile[i];
        const double span = (i + 1 < compile.size() ? compile[i + 1].seconds : compileEnd) - s.seconds;
        const bool afterTenth = s.seconds - start >= length / 10;
        if (s.stageLeft < 0) {
            withoutEstimate += span;
            withoutAfterTenth += afterTenth ? span : 0;
            continue;
        }
        const double error = std::fabs(errorPercent(s.stageLeft, compileEnd - s.seconds));
        absolute += error;
        ++counted;
        worstAfterTenth = afterTenth ? std::max(worstAfterTenth, error) : worstAfterTenth;
        if (afterTenth && s.seconds - start <= length * 0.95) {
            worstBeforeLastTwentieth = std::max(worstBeforeLastTwentieth, error);
        }
    }
    std::printf("mean absolute error over the compile: %.1f %% (%zu samples with an estimate)\n",
                counted > 0 ? absolute / static_cast<double>(counted) : 0.0, counted);
    std::printf("worst error after the first 10 %%: %.1f %% (up to 95 %% of the compile: %.1f %%)\n",
                worstAfterTenth, worstBeforeLastTwentieth);
    std::printf("no estimate shown: %.1f s of %.1f s (%.1f s of it after the first 10 %%)\n", withoutEstimate,
                length, withoutAfterTenth);
    // Until the last large file is done, which is how long an estimate that
    // waits for them would be missing.
    const auto last =
        std::find_if(compile.rbegin(), compile.rend(), [](const EstimateSample& s) { return s.largeLeft; });
    std::printf("large files left until %.1f s of the compile's %.1f s\n",
                last == compile.rend() ? 0.0 : last->seconds - start, length);
}

} // namespace vlm::bench
