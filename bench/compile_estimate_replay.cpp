// Replays a recorded compile into the launcher's own estimate of the time left,
// on a clock of its own, so the estimate is judged in seconds of processor time
// and the same way on every run whatever else the machine does. The record is
// one build's lines of Ninja's log (`.ninja_log`: start and end milliseconds
// and the output of each edge); Ninja, its output piped, prints each edge's
// "[done/total]" line when the edge ends, which is what the launcher sees.
// With a last build's log, the plan knows its times first, as on a rebuild, and
// the files this build leaves alone count as compiled before.
// Prints the same table as compile_estimate_bench, sampled every 100 ms, and
// how the plan's costs of the translated files compare with their times.
//
//   compile_estimate_replay GENERATED_FOLDER BUILD_LOG JOBS [LAST_BUILD_LOG]

#include "estimate_table.h"
#include "launcher/foundation/file_text.h"
#include "launcher/pipeline/command_output.h"
#include "launcher/pipeline/compile_plan.h"
#include "launcher/pipeline/pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vlm::launcher;
using namespace std::chrono_literals;

constexpr double kSampleEvery = 0.1;
// The clock starts well after its epoch: a time of 0 means "not counted down".
constexpr std::chrono::steady_clock::time_point kCompileStart{1000s};

struct Edge {
    double start;
    double end;
    std::string output;
};

// One build's edges by their end, as Ninja prints them.
std::vector<Edge> edgesOf(const std::string& log) {
    std::vector<Edge> edges;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        unsigned long long begun = 0;
        unsigned long long ended = 0;
        char output[4096];
        if (line.starts_with('#') ||
            std::sscanf(line.c_str(), "%llu\t%llu\t%*s\t%4095s", &begun, &ended, output) != 3) {
            continue;
        }
        edges.push_back({static_cast<double>(begun) / 1000, static_cast<double>(ended) / 1000, output});
    }
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.end < b.end; });
    return edges;
}

std::string ninjaLine(std::size_t done, std::size_t total, const std::string& output) {
    const bool object = output.ends_with(".o") || output.ends_with(".obj");
    return "[" + std::to_string(done) + "/" + std::to_string(total) + "] " +
           (object ? "Building CXX object " : "Linking CXX executable ") + output;
}

// Seconds of the translated files against their plan's cost, by cost band.
void printCostsAgainstTimes(const CompilePlan& plan, const std::vector<Edge>& edges) {
    struct Band {
        int files = 0;
        double cost = 0;
        double seconds = 0;
        double longest = 0;
    };
    std::map<int, Band> bands;
    for (const Edge& edge : edges) {
        const auto found = plan.files.find(generatedKey(edge.output));
        if (found == plan.files.end()) {
            continue;
        }
        const double cost = found->second.cost;
        Band& band = bands[cost < 2 ? 0 : cost < 10 ? 1 : cost < 100 ? 2 : cost < 1000 ? 3 : 4];
        band.files += 1;
        band.cost += cost;
        band.seconds += edge.end - edge.start;
        band.longest = std::max(band.longest, edge.end - edge.start);
    }
    const char* names[] = {"under 2", "2 to 10", "10 to 100", "100 to 1000", "1000 and over"};
    std::printf(
        "the plan's costs against the times (cost: files, mean cost, mean s, s per cost, longest s):\n");
    for (const auto& [index, band] : bands) {
        std::printf("  %-14s %5d %10.1f %8.2f %10.4f %8.1f\n", names[index], band.files,
                    band.cost / band.files, band.seconds / band.files, band.seconds / band.cost,
                    band.longest);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: compile_estimate_replay GENERATED_FOLDER BUILD_LOG JOBS [LAST_BUILD_LOG]\n");
        return 2;
    }
    const auto build = vlm::launcher::readText(argv[2]);
    const std::vector<Edge> edges = edgesOf(build);
    if (edges.empty()) {
        std::fprintf(stderr, "compile_estimate_replay: %s holds no edges.\n", argv[2]);
        return 1;
    }
    CompilePlan plan;
    // Nothing compiled yet: the build folder is left out.
    plan.scan(argv[1], {});
    if (argc == 5) {
        plan.learnTimes(vlm::launcher::readText(argv[4]));
        // A rebuild: what this build does not compile was compiled before.
        std::set<std::string> rebuilt;
        for (const Edge& edge : edges) {
            rebuilt.insert(generatedKey(edge.output));
        }
        std::vector<std::string> before;
        for (const auto& [key, file] : plan.files) {
            if (!rebuilt.contains(key)) {
                before.push_back("build/generated/" + key);
            }
        }
        for (const std::string& key : before) {
            plan.finish(key);
        }
    }
    plan.jobs = static_cast<unsigned>(std::max(std::atoi(argv[3]), 1));

    Pipeline report{StageBodies{}};
    double now = 0;
    const auto clock = [&now] {
        return kCompileStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(now));
    };
    CommandOutput output(report, Stage::Compile, &plan, clock);
    std::vector<vlm::bench::EstimateSample> samples;
    const double compileEnd = edges.back().end;
    std::size_t next = 0;
    for (double at = 0; at < compileEnd; at += kSampleEvery) {
        for (; next < edges.size() && edges[next].end <= at; ++next) {
            now = edges[next].end;
            output.take(ninjaLine(next + 1, edges.size(), edges[next].output));
        }
        now = at;
        const StageState state = report.stages()[Stage::Compile];
        const double left = remainingAt(state, millisecondsOf(clock()));
        samples.push_back(
            {at, state.progress, left, left, 0, state.detail.find(" large file") != std::string::npos});
    }
    vlm::bench::printSummary(samples, compileEnd);
    printCostsAgainstTimes(plan, edges);
    return 0;
}
