#pragma once
// Follows which files a compile is running, as Ninja starts them: the jobs
// files first, then one more each time an edge ends, in the plan's start order.
// So each file that ends has a known start and a measured time, which tells how
// fast this machine goes against the plan's work; and the time left comes from
// laying out the files still running and waiting on the jobs, which shows the
// tail of a few long files that no sum of work spread over the jobs shows.

#include "launcher/pipeline/compile_plan.h"

#include <cstdint>
#include <vector>

namespace vlm::launcher {

class CompileSchedule {
public:
    // Starts the compile at `now` (seconds) with `jobs` at once.
    void start(const CompilePlan& plan, unsigned jobCount, double now);
    // The edge of `file` (null: one outside the plan) ended at `now`.
    void finish(const CompilePlan::File* file, double now);
    // Seconds until the files and `othersLeft` edges worth `otherWork` each are
    // compiled, of which Ninja has `edgesLeft` in all; negative until the speed
    // is known.
    double secondsLeft(double now, std::uint64_t edgesLeft, std::uint64_t othersLeft, double otherWork) const;
    // Files that end from now on count for the speed; those before say little
    // of the rest, the compiler's first starts being slow.
    void measureFromNow() { measuring = true; }
    // Seconds this machine takes for one unit of the plan's work on a large
    // file or on another: what the files of that kind took, pulled towards the
    // others' speed as much as one file of the kind weighs; negative when
    // nothing says.
    double speed(bool large) const;

private:
    struct Running {
        const CompilePlan::File* file;
        double started;
    };
    struct Measured {
        double seconds = 0;
        double work = 0;
        double typicalWork = 0; // of one file of the kind
    };

    void startNext(double now);
    // Lays `work` of many alike files onto the jobs free first, as one level.
    void pour(double work) const;

    const CompilePlan* plan = nullptr;
    std::size_t jobs = 0;
    std::vector<const CompilePlan::File*> order;
    std::size_t next = 0;
    std::vector<Running> running;
    Measured measured[2]; // other files, large files
    bool measuring = false;
    bool knownWork = false;            // the work is a last build's seconds
    mutable std::vector<double> slots; // reused by secondsLeft
};

} // namespace vlm::launcher
