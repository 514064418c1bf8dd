#include "launcher/pipeline/compile_schedule.h"

#include <algorithm>
#include <functional>

namespace vlm::launcher {

void CompileSchedule::start(const CompilePlan& compilePlan, unsigned jobCount, double now) {
    *this = CompileSchedule();
    plan = &compilePlan;
    jobs = std::max(jobCount, 1u);
    order = compilePlan.startOrder();
    knownWork = compilePlan.lastTimesKnown;
    double counts[2] = {0, 0};
    for (const CompilePlan::File* file : order) {
        measured[file->large() ? 1 : 0].typicalWork += compilePlan.work(*file);
        counts[file->large() ? 1 : 0] += 1;
    }
    for (std::size_t kind = 0; kind < 2; ++kind) {
        measured[kind].typicalWork = counts[kind] > 0 ? measured[kind].typicalWork / counts[kind] : 0;
    }
    running.reserve(jobs);
    for (std::size_t job = 0; job < jobs; ++job) {
        startNext(now);
    }
}

void CompileSchedule::startNext(double now) {
    if (running.size() >= jobs) {
        return;
    }
    // Files that ended out of turn were never running here.
    while (next < order.size() && order[next]->compiled) {
        ++next;
    }
    if (next < order.size()) {
        running.push_back({order[next++], now});
    }
}

void CompileSchedule::finish(const CompilePlan::File* file, double now) {
    const auto found =
        std::find_if(running.begin(), running.end(), [file](const Running& job) { return job.file == file; });
    if (found != running.end()) {
        if (measuring) {
            Measured& kind = measured[file->large() ? 1 : 0];
            kind.seconds += now - found->started;
            kind.work += plan->work(*file);
        }
        running.erase(found);
    }
    // Otherwise an edge outside the plan freed a job, if it had one, or a
    // waiting file that ended out of turn ran in place of one thought running.
    startNext(now);
}

double CompileSchedule::speed(bool large) const {
    const Measured& own = measured[large ? 1 : 0];
    const Measured& other = measured[large ? 0 : 1];
    // The last build's speed is the best guess; without one, the other
    // kind's, since the weights are in the same unit.
    const double prior = knownWork ? 1.0 : other.work > 0 ? other.seconds / other.work : -1.0;
    if (prior < 0) {
        return own.work > 0 ? own.seconds / own.work : -1.0;
    }
    const double evidence = own.work + own.typicalWork;
    return evidence > 0 ? (own.seconds + prior * own.typicalWork) / evidence : prior;
}

// Many files alike, more than there are jobs, poured onto the jobs free first
// as one level: off by less than one file's time, however many Ninja claims.
void CompileSchedule::pour(double work) const {
    std::sort(slots.begin(), slots.end());
    double level = slots.front();
    std::size_t raised = 1;
    for (; raised < slots.size() && (slots[raised] - level) * static_cast<double>(raised) < work; ++raised) {
        work -= (slots[raised] - level) * static_cast<double>(raised);
        level = slots[raised];
    }
    level += work / static_cast<double>(raised);
    std::fill(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(raised), level);
}

double CompileSchedule::secondsLeft(double now, std::uint64_t edgesLeft, std::uint64_t othersLeft,
                                    double otherWork) const {
    if (plan == nullptr || speed(false) < 0 || speed(true) < 0) {
        return -1.0;
    }
    const double perWork[2] = {speed(false), speed(true)};
    const auto seconds = [this, &perWork](const CompilePlan::File& file) {
        return plan->work(file) * perWork[file.large() ? 1 : 0];
    };
    // Each job is free once its file has had its expected time; a file past it
    // is taken to end now.
    slots.assign(jobs, 0.0);
    std::size_t used = 0;
    for (const Running& job : running) {
        slots[used++] = std::max(seconds(*job.file) - (now - job.started), 0.0);
    }
    std::make_heap(slots.begin(), slots.end(), std::greater<>());
    const auto place = [this](double duration) {
        std::pop_heap(slots.begin(), slots.end(), std::greater<>());
        slots.back() += duration;
        std::push_heap(slots.begin(), slots.end(), std::greater<>());
    };
    // Ninja knows best how many edges are left: files the plan expects that it
    // does not build are not waited for.
    std::uint64_t waiting = edgesLeft > running.size() ? edgesLeft - running.size() : 0;
    for (std::size_t at = next; at < order.size() && waiting > othersLeft; ++at) {
        if (!order[at]->compiled) {
            place(seconds(*order[at]));
            --waiting;
        }
    }
    const std::uint64_t others = std::min(othersLeft, waiting);
    if (others <= jobs) {
        for (std::uint64_t other = 0; other < others; ++other) {
            place(otherWork * perWork[0]);
        }
    } else {
        pour(static_cast<double>(others) * otherWork * perWork[0]);
    }
    return *std::max_element(slots.begin(), slots.end());
}

} // namespace vlm::launcher
