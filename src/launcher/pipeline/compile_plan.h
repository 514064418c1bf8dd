#pragma once
// Weights the generated source files of the game by name and size, learns which
// of them are compiled already, and follows Ninja's output to mark them finished,
// so the compile stage's bar moves at the rate real work is done.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vlm::launcher {

double compileCost(std::string_view fileName, std::uint64_t bytes);
// What a file takes to compile, in units of a small file's time: measured with
// GCC and Clang on the translated sample, a function's time grows with its
// bytes, not their cube, and a block of data compiles some 25 times faster
// per byte than code.
double compileWeight(std::string_view fileName, std::uint64_t bytes);

// The path below "build/generated/" with forward slashes and without ".o"/".obj";
// empty when the text names no generated file.
std::string generatedKey(std::string_view pathOrDescription);

// "[D/T]" at the start of a line, both counts plain decimal digits; a total of 0
// is accepted here.
bool parseNinjaProgress(std::string_view line, std::uint64_t& done, std::uint64_t& total);

// When each edge started in its build and the seconds it took.
struct NinjaEdge {
    double start = 0;
    double seconds = 0;
    bool operator==(const NinjaEdge&) const = default;
};

// The edges of a Ninja build log (".ninja_log": a header line, then start and
// end milliseconds, a time, the output and a hash per line, tab-separated), by
// output path; a later line for an output replaces an earlier one.
std::unordered_map<std::string, NinjaEdge> ninjaLogEdges(std::string_view log);

// All generated source files with their weights; files count as large from a cost of 100.
// The work of a file is what the estimate of the time left counts: its weight,
// scaled to seconds by the last build's times where known (plain weight without them).
struct CompilePlan {
    // One generated source file.
    struct File {
        double cost = 0;
        bool compiled = false;
        double weight = 1;
        double lastStart = -1; // seconds into the last build; unknown

        bool large() const { return cost >= 100; }
    };

    // Hashes keys as views, so a Ninja line's key is looked up without a copy.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };

    std::unordered_map<std::string, File, KeyHash, std::equal_to<>> files;
    double totalCost = 0;
    double doneCost = 0;
    std::uint64_t left = 0;
    std::uint64_t largeLeft = 0;
    // Seconds per unit of weight of other files and of large ones: their own
    // kind's in the last build, which compiles long code slower for its size.
    double secondsPerWeight[2] = {1, 1};
    double otherEdgeWork = 1;    // an edge outside the plan: linking, the runtime's sources
    bool lastTimesKnown = false; // the work is in seconds, from a last build
    unsigned jobs = 1;           // the most files compiled at once

    void scan(const std::filesystem::path& generatedFolder, const std::filesystem::path& buildFolder);
    // Takes the times of the last build from its Ninja log.
    void learnTimes(std::string_view ninjaLog);
    // The planned file that a Ninja edge description names; null when none is.
    File* fileOf(std::string_view description);
    // Marks the file that a Ninja edge description names; true when it is planned.
    bool finish(std::string_view description);
    void forgetCompiled();
    double work(const File& file) const;
    // The files not compiled in the order Ninja starts them: as in the last
    // build, then by key, as CMake lists the sources of a folder.
    std::vector<const File*> startOrder() const;
};

} // namespace vlm::launcher
