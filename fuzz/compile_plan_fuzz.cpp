// Ninja's edge descriptions against a plan of generated files. The input's
// lines that start with "+" plan a file, the others are descriptions. A key
// read from a text names that file again once put back below
// "build/generated/", and the plan's counts stay consistent whatever Ninja prints.

#include "fuzz_support.h"
#include "launcher/pipeline/compile_plan.h"

#include <cmath>
#include <vector>

using namespace vlm;

namespace {

void checkKey(std::string_view text) {
    const std::string key = launcher::generatedKey(text);
    if (key.empty()) {
        return;
    }
    fuzz::check(key.find('\\') == std::string::npos && key.find("build/generated/") == std::string::npos);
    // A source's name, or its object file's: a key ending in ".o" itself is only
    // read back from its object file's name.
    const bool objectLike = key.ends_with(".o") || key.ends_with(".obj");
    for (const char* prefix : {"build/generated/", "out\\build\\generated\\"}) {
        for (const char* suffix : {"", ".o", ".obj"}) {
            if (*suffix != '\0' || !objectLike) {
                fuzz::check(launcher::generatedKey(prefix + key + suffix) == key);
            }
        }
    }
}

void checkCounts(const launcher::CompilePlan& plan) {
    std::uint64_t left = 0;
    for (const auto& [key, file] : plan.files) {
        left += file.compiled ? 0 : 1;
    }
    fuzz::check(plan.left == left && plan.largeLeft <= plan.left);
    fuzz::check(plan.doneCost >= 0 && plan.doneCost <= plan.totalCost * (1 + 1e-9));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> lines;
    std::string_view rest = fuzz::asText(data, size);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }

    launcher::CompilePlan plan;
    for (const std::string_view line : lines) {
        checkKey(line);
        if (line.starts_with('+')) {
            const std::string key = launcher::generatedKey(line.substr(1));
            // Long names stand for large files, so both kinds are planned.
            const double cost =
                launcher::compileCost(line.size() > 40 ? "FUN_x.cpp" : "x.cpp", line.size() * 20000);
            if (plan.files.try_emplace(key, launcher::CompilePlan::File{cost, false}).second) {
                plan.totalCost += cost;
            }
        }
    }
    plan.forgetCompiled();
    checkCounts(plan);
    for (const std::string_view line : lines) {
        if (!line.starts_with('+')) {
            const bool planned = plan.files.contains(launcher::generatedKey(line));
            fuzz::check(plan.finish(line) == planned);
            checkCounts(plan);
        }
    }
    plan.forgetCompiled();
    fuzz::check(plan.doneCost == 0 && plan.left == plan.files.size());
    return 0;
}
