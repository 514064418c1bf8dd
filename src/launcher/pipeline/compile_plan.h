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

// The path below "build/generated/" with forward slashes and without ".o"/".obj";
// empty when the text names no generated file.
std::string generatedKey(std::string_view pathOrDescription);

// "[D/T]" at the start of a line, both counts plain decimal digits; a total of 0
// is accepted here.
bool parseNinjaProgress(std::string_view line, std::uint64_t& done, std::uint64_t& total);

// The seconds each edge took in a Ninja build log (".ninja_log": a header line,
// then start and end milliseconds, a time, the output and a hash per line,
// tab-separated), by output path; a later line for an output replaces an earlier one.
std::unordered_map<std::string, double> ninjaLogSeconds(std::string_view log);

// All generated source files with their weights; files count as large from a cost of 100.
// The work of a file is what the estimate of the time left counts: the seconds it took
// in the last build where known, else its cost scaled to seconds by the files that
// are known (plain cost without any).
struct CompilePlan {
    // One generated source file.
    struct File {
        double cost = 0;
        bool compiled = false;
        double lastSeconds = -1; // unknown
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
    double secondsPerCost = 1;
    double otherEdgeWork = 1; // an edge outside the plan: linking, the runtime's sources
    double totalWork = 0;
    double doneWork = 0;
    bool lastTimesKnown = false; // the work is in seconds, from a last build
    unsigned jobs = 1;           // the most files compiled at once

    void scan(const std::filesystem::path& generatedFolder, const std::filesystem::path& buildFolder);
    // Takes the times of the last build from its Ninja log.
    void learnTimes(std::string_view ninjaLog);
    // Marks the file that a Ninja edge description names; true when it is planned.
    bool finish(std::string_view description);
    void forgetCompiled();
    double work(const File& file) const;
    // The work of the largest file not compiled yet; 0 when none is left.
    double largestLeft();

    // The files by falling work, and where the first one not compiled may be.
    std::vector<const File*> byWork;
    std::size_t largestAt = 0;
};

} // namespace vlm::launcher
