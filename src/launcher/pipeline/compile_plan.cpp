#include "launcher/pipeline/compile_plan.h"

#include "launcher/foundation/paths.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGeneratedFolder = "build/generated/";
// The key part of a text whose separators are already forward slashes; a view
// into that text, so following Ninja's lines costs no allocation.
std::string_view keyIn(std::string_view slashed) {
    const std::size_t at = slashed.rfind(kGeneratedFolder);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view key = slashed.substr(at + kGeneratedFolder.size());
    if (key.size() >= 5 && key.ends_with(".obj")) {
        key.remove_suffix(4);
    } else if (key.size() >= 3 && key.ends_with(".o")) {
        key.remove_suffix(2);
    }
    return key;
}

std::string forwardSlashes(std::string_view text) {
    std::string slashed(text);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return slashed;
}

// One unsigned decimal number at `at`; false when no digit is there or it overflows.
bool readCount(std::string_view line, std::size_t& at, std::uint64_t& value) {
    const char* first = line.data() + at;
    const auto [end, error] = std::from_chars(first, line.data() + line.size(), value);
    if (error != std::errc() || end == first) {
        return false;
    }
    at += static_cast<std::size_t>(end - first);
    return true;
}

bool wholeCount(std::string_view text, std::uint64_t& value) {
    std::size_t at = 0;
    return readCount(text, at, value) && at == text.size();
}

// The next tab-separated field from `at`, which moves past it.
std::string_view nextField(std::string_view line, std::size_t& at) {
    if (at >= line.size()) {
        return {};
    }
    const std::size_t end = std::min(line.find('\t', at), line.size());
    const std::string_view field = line.substr(at, end - at);
    at = end + 1;
    return field;
}

// The files left, from the files' states.
void recount(CompilePlan& plan) {
    plan.left = 0;
    plan.largeLeft = 0;
    for (const auto& [key, file] : plan.files) {
        if (!file.compiled) {
            ++plan.left;
            plan.largeLeft += file.large() ? 1 : 0;
        }
    }
}

template <typename Visit>
void walkQuietly(const fs::path& folder, Visit visit) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        visit(*it);
    }
}

} // namespace

double compileCost(std::string_view fileName, std::uint64_t bytes) {
    if (!fileName.starts_with("FUN_") && !fileName.starts_with("gap_")) {
        return 1;
    }
    return 1 + std::pow(static_cast<double>(bytes) / 450000.0, 3);
}

double compileWeight(std::string_view fileName, std::uint64_t bytes) {
    // Bytes worth one small file's compile, fitted to the large sample's
    // build log: 6.1 MB functions took 12-25 s, 2.2-5.1 MB data blocks
    // 0.2-0.6 s and a small file 0.04 s, one job each, 15 at once.
    constexpr double kCodeBytes = 13'000;
    constexpr double kDataBytes = 320'000;
    const double bytesOf = static_cast<double>(bytes);
    if (fileName.starts_with("FUN_")) {
        return 1 + bytesOf / kCodeBytes;
    }
    if (fileName.starts_with("gap_")) {
        return 1 + bytesOf / kDataBytes;
    }
    return 1;
}

std::string generatedKey(std::string_view pathOrDescription) {
    return std::string(keyIn(forwardSlashes(pathOrDescription)));
}

bool parseNinjaProgress(std::string_view line, std::uint64_t& done, std::uint64_t& total) {
    if (line.size() < 5 || line[0] != '[') {
        return false;
    }
    std::size_t at = 1;
    std::uint64_t d = 0;
    std::uint64_t t = 0;
    if (!readCount(line, at, d) || at >= line.size() || line[at] != '/') {
        return false;
    }
    ++at;
    if (!readCount(line, at, t) || at >= line.size() || line[at] != ']') {
        return false;
    }
    done = d;
    total = t;
    return true;
}

std::unordered_map<std::string, NinjaEdge> ninjaLogEdges(std::string_view log) {
    std::unordered_map<std::string, NinjaEdge> edges;
    for (std::size_t start = 0; start < log.size();) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string_view line = log.substr(start, end - start);
        start = end + 1;
        std::size_t at = 0;
        std::uint64_t begun = 0;
        std::uint64_t ended = 0;
        const bool timed = wholeCount(nextField(line, at), begun) && wholeCount(nextField(line, at), ended);
        nextField(line, at); // the output's time
        const std::string_view output = nextField(line, at);
        if (line.starts_with('#') || !timed || output.empty() || ended < begun) {
            continue;
        }
        edges[std::string(output)] = {static_cast<double>(begun) / 1000.0,
                                      static_cast<double>(ended - begun) / 1000.0};
    }
    return edges;
}

void CompilePlan::scan(const fs::path& generatedFolder, const fs::path& buildFolder) {
    const fs::path generatedPrefix = "build/generated";
    walkQuietly(generatedFolder, [&](const fs::directory_entry& entry) {
        std::error_code error;
        if (entry.path().extension() != ".cpp" || !entry.is_regular_file(error)) {
            return;
        }
        const std::uintmax_t bytes = entry.file_size(error);
        if (error) {
            return;
        }
        const std::string name = pathUtf8(entry.path().filename());
        const double cost = compileCost(name, bytes);
        const fs::path relative = entry.path().lexically_relative(generatedFolder);
        File& file = files[generatedKey(pathUtf8(generatedPrefix / relative))];
        file = File{};
        file.cost = cost;
        file.weight = compileWeight(name, bytes);
        totalCost += cost;
    });

    walkQuietly(buildFolder, [&](const fs::directory_entry& entry) {
        const fs::path extension = entry.path().extension();
        if (extension != ".o" && extension != ".obj") {
            return;
        }
        const std::string key = generatedKey(pathUtf8(entry.path().lexically_relative(buildFolder)));
        const auto found = files.find(key);
        if (found == files.end() || found->second.compiled) {
            return;
        }
        // A failed time query counts as missing: such a file compiles again.
        std::error_code sourceError;
        std::error_code objectError;
        const auto sourceTime = fs::last_write_time(generatedFolder / utf8Path(key), sourceError);
        const auto objectTime = entry.last_write_time(objectError);
        if (!sourceError && !objectError && objectTime >= sourceTime) {
            found->second.compiled = true;
            doneCost += found->second.cost;
        }
    });

    recount(*this);
}

void CompilePlan::learnTimes(std::string_view ninjaLog) {
    double knownSeconds[2] = {0, 0}; // other files, large files
    double knownWeight[2] = {0, 0};
    double otherSeconds = 0;
    std::uint64_t others = 0;
    for (const auto& [output, edge] : ninjaLogEdges(ninjaLog)) {
        const auto found = files.find(generatedKey(output));
        if (found == files.end()) {
            otherSeconds += edge.seconds;
            ++others;
            continue;
        }
        found->second.lastStart = edge.start;
        const std::size_t kind = found->second.large() ? 1 : 0;
        knownSeconds[kind] += edge.seconds;
        knownWeight[kind] += found->second.weight;
    }
    const double allSeconds = knownSeconds[0] + knownSeconds[1];
    const double allWeight = knownWeight[0] + knownWeight[1];
    lastTimesKnown = allWeight > 0 && allSeconds > 0;
    if (lastTimesKnown) {
        // A kind the log does not time goes at the pace of all it times.
        for (std::size_t kind = 0; kind < 2; ++kind) {
            secondsPerWeight[kind] = knownWeight[kind] > 0 && knownSeconds[kind] > 0
                                         ? knownSeconds[kind] / knownWeight[kind]
                                         : allSeconds / allWeight;
        }
    }
    otherEdgeWork = others > 0 ? otherSeconds / static_cast<double>(others) : secondsPerWeight[0];
    recount(*this);
}

std::vector<const CompilePlan::File*> CompilePlan::startOrder() const {
    std::vector<std::pair<std::string_view, const File*>> waiting;
    for (const auto& [key, file] : files) {
        if (!file.compiled) {
            waiting.emplace_back(key, &file);
        }
    }
    std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
        const double aStart = a.second->lastStart < 0 ? HUGE_VAL : a.second->lastStart;
        const double bStart = b.second->lastStart < 0 ? HUGE_VAL : b.second->lastStart;
        return aStart != bStart ? aStart < bStart : a.first < b.first;
    });
    std::vector<const File*> order;
    order.reserve(waiting.size());
    for (const auto& [key, file] : waiting) {
        order.push_back(file);
    }
    return order;
}

double CompilePlan::work(const File& file) const {
    // A file's own last time carries the load the machine had just then; the
    // weights scaled by the whole last build say more of this one.
    return file.weight * secondsPerWeight[file.large() ? 1 : 0];
}

CompilePlan::File* CompilePlan::fileOf(std::string_view description) {
    // Ninja on Windows may print backslashes; only then is a copy needed.
    std::string slashed;
    if (description.find('\\') != std::string_view::npos) {
        slashed = forwardSlashes(description);
        description = slashed;
    }
    const auto found = files.find(keyIn(description));
    return found == files.end() ? nullptr : &found->second;
}

bool CompilePlan::finish(std::string_view description) {
    File* const planned = fileOf(description);
    if (planned == nullptr) {
        return false;
    }
    File& file = *planned;
    if (!file.compiled) {
        file.compiled = true;
        doneCost += file.cost;
        --left;
        largeLeft -= file.large() ? 1 : 0;
    }
    return true;
}

void CompilePlan::forgetCompiled() {
    doneCost = 0;
    for (auto& [key, file] : files) {
        file.compiled = false;
    }
    recount(*this);
}

} // namespace vlm::launcher
