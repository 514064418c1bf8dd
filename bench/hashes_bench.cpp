// How many hash-file members per second the JSON reader takes, against
// Python's json module on the same generated file: a hash file listing
// 1,000,000 disc files in the order a disc lists them, each with a size and a
// digest. Both sides read the file and parse it; each side's best of three
// rounds counts (the first round, which also takes its memory from the system,
// is printed too). The reader must take the whole file in well under a second.

#include "launcher/foundation/child_process.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/json.h"
#include "launcher/foundation/paths.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vlm::launcher;
using std::chrono::steady_clock;

constexpr int kMembers = 1'000'000;
constexpr int kRounds = 3;
constexpr double kMostSeconds = 1.0;

std::string hashFileText() {
    const std::string digest(64, 'c');
    std::string text = "{\"iso\": {\"size\": 4700372992, \"sha256\": \"" + digest + "\"},\n \"files\": {";
    for (int i = 0; i < kMembers; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "DATA/D%03d/F%07d.BIN", i / 1000, i);
        text += i == 0 ? "\n  \"" : ",\n  \"";
        text += path;
        text += "\": {\"size\": " + std::to_string(2048 + i * 7) + ", \"sha256\": \"" + digest + "\"}";
    }
    return text + "\n }\n}\n";
}

struct Timing {
    double seconds = 1e9; // reading and parsing, the best round
    double parsing = 0;
    double first = 0; // the first round, when the memory is new to the process
    std::size_t members = 0;
    std::string error;
};

Timing ourReader(const fs::path& file) {
    Timing best;
    for (int round = 0; round < kRounds; ++round) {
        const auto began = steady_clock::now();
        const std::string bytes = readText(file);
        const auto read = steady_clock::now();
        JsonValue value;
        if (!parseJson(bytes, value, best.error)) {
            return best;
        }
        const auto done = steady_clock::now();
        best.members = value["files"].members.size();
        if (round == 0) {
            best.first = std::chrono::duration<double>(done - began).count();
        }
        if (const double took = std::chrono::duration<double>(done - began).count(); took < best.seconds) {
            best.seconds = took;
            best.parsing = std::chrono::duration<double>(done - read).count();
        }
    }
    return best;
}

// Python's own timing of json.load on the file, in seconds; negative without python3.
double pythonSeconds(const fs::path& file) {
    const char* code = "import json, sys, time\n"
                       "best = 1e9\n"
                       "for _ in range(3):\n"
                       "    start = time.perf_counter()\n"
                       "    with open(sys.argv[1], 'rb') as f: json.load(f)\n"
                       "    best = min(best, time.perf_counter() - start)\n"
                       "print(best)\n";
    std::string seconds;
    std::string error;
    const std::atomic<bool> stop{false};
    const int exitCode = runProcess(
        {"python3", "-c", code, pathUtf8(file)}, {}, [&seconds](const std::string& line) { seconds = line; },
        stop, error);
    return exitCode == 0 && !seconds.empty() ? std::stod(seconds) : -1.0;
}

} // namespace

int main() {
    const std::string text = hashFileText();
    const fs::path file =
        fs::temp_directory_path() / ("vlm-hashes-bench-" + std::to_string(getpid()) + ".json");
    std::ofstream(file, std::ios::binary) << text;
    const Timing ours = ourReader(file);
    const double python = pythonSeconds(file);
    std::error_code ignored;
    fs::remove(file, ignored);

    if (ours.members != kMembers) {
        std::fprintf(stderr, "hashes_bench: the file did not read: %s\n", ours.error.c_str());
        return 1;
    }
    std::printf("hashes_bench: %d members (%.1f MB) read and parsed in %.3f s (parsing %.3f s): %.0f members "
                "per second (at most %.1f s)\n",
                kMembers, static_cast<double>(text.size()) / 1e6, ours.seconds, ours.parsing,
                kMembers / ours.seconds, kMostSeconds);
    std::printf("hashes_bench: the first round, with memory new to the process: %.3f s\n", ours.first);
    if (python > 0) {
        std::printf("hashes_bench: Python's json.load of the same file: %.3f s: %.0f members per second\n",
                    python, kMembers / python);
    } else {
        std::printf("hashes_bench: no python3 to compare with\n");
    }
    return ours.seconds < kMostSeconds ? 0 : 1;
}
