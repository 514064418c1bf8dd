#include "launcher/stages/compile_space.h"

#include "launcher/foundation/file_text.h"

#include <cstdlib>
#include <string>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

fs::path sizeRecord(const fs::path& buildFolder) {
    return buildFolder / "launcher-build-size.txt";
}

} // namespace

std::uint64_t compileSpaceNeeded(const fs::path& generatedFolder, const fs::path& buildFolder,
                                 const CompilePlan& plan) {
    const std::string recorded = readText(sizeRecord(buildFolder));
    if (!recorded.empty()) {
        // The record itself is no part of the build.
        const std::uint64_t present = regularFileBytes(buildFolder) - recorded.size();
        const std::uint64_t finished = std::strtoull(recorded.c_str(), nullptr, 10);
        return finished > present ? finished - present : 0;
    }
    std::uint64_t all = 0;
    std::uint64_t left = 0;
    for (const auto& [key, file] : plan.files) {
        std::error_code failed;
        const std::uintmax_t bytes = fs::file_size(generatedFolder / key, failed);
        if (failed) {
            continue;
        }
        all += bytes;
        left += file.compiled ? 0 : bytes;
    }
    return (left + all) / 2;
}

void rememberCompileSpace(const fs::path& buildFolder) {
    writeText(sizeRecord(buildFolder), std::to_string(regularFileBytes(buildFolder)) + "\n");
}

} // namespace vlm::launcher
