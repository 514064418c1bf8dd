#pragma once
// The progress callback of long operations: bytes done and bytes in total;
// returning false cancels, and the operation then fails with "Cancelled.".

#include <cstdint>
#include <functional>

namespace vlm::launcher {

using ProgressCallback = std::function<bool(std::uint64_t done, std::uint64_t total)>;

inline constexpr const char* kCancelled = "Cancelled.";

} // namespace vlm::launcher
