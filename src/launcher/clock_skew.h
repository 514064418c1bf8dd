#pragma once
// Resets source files dated in the future, which would make Ninja rebuild their
// outputs again and again, and reports what it did in the build log.

#include "launcher/payload.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vlm::launcher {

class Pipeline;

struct SettleResult {
    std::uint64_t settled = 0;
    std::int64_t maxSkewSeconds = 0;
    std::uint64_t failed = 0;
    std::filesystem::path example; // the first file that could not be changed
};

SettleResult settleFutureFiles(const std::vector<std::filesystem::path>& roots);

// The Unpack stage's repair step: the source folder and, in release mode, the
// payload's CMake installation; the outcome goes to the build log.
void repairClockSkew(Pipeline& pipeline, const std::filesystem::path& repo,
                     const std::optional<Payload>& payload);

} // namespace vlm::launcher
