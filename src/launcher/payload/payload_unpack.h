#pragma once
// Copies the payload's source, prefetched sources and prebuilt dependencies into
// the workspace's source folder, which the launcher owns. payloadFits says
// beforehand whether every path will fit a system's limit: the unpack stage asks
// it on Windows, whose paths stop at 260 characters.

#include "launcher/foundation/progress.h"
#include "launcher/payload/payload.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace vlm::launcher {

enum class UnpackResult { UnpackedNow = 0, AlreadyUnpacked = 1, Failed = 2 };

UnpackResult unpackPayload(const Payload& payload, const std::filesystem::path& target,
                           const ProgressCallback& progress, std::string& error);

struct PathOverflow {
    std::filesystem::path worst;
    std::size_t excess = 0;
};

// The longest path below `destination` (for the files of `tree`) that breaks `limit`.
PathOverflow pathOverflow(const std::filesystem::path& tree, const std::filesystem::path& destination,
                          std::size_t limit);
bool payloadFits(const Payload& payload, const std::filesystem::path& target, std::size_t limit,
                 std::string& error);

} // namespace vlm::launcher
