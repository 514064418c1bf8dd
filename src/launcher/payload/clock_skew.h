#pragma once
// Resets source files dated in the future, which would make Ninja rebuild their
// outputs again and again, and reports what it did in the build log.

#include "launcher/foundation/child_process.h"
#include "launcher/payload/payload.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vlm::launcher {

struct SettleResult {
    std::uint64_t settled = 0;
    std::int64_t maxSkewSeconds = 0;
    std::uint64_t failed = 0;
    std::filesystem::path example; // the first file that could not be changed
};

// Files below `roots` dated more than a minute after `now` get `now`.
SettleResult settleFutureFiles(const std::vector<std::filesystem::path>& roots,
                               std::filesystem::file_time_type now);

// The Unpack stage's repair step: the source folder and, in release mode, the
// payload's CMake installation; what it did goes to `log`, a line at a time.
void repairClockSkew(const std::filesystem::path& repo, const std::optional<Payload>& payload,
                     std::filesystem::file_time_type now, const LineCallback& log);

} // namespace vlm::launcher
