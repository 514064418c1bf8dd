#pragma once
// Identifies a disc image: its boot executable from SYSTEM.CNF and its size
// against the known-good dump that the source tree describes in hashes.json.
// Also the SHA-256 file hashing that the disc stages verify with.

#include "launcher/foundation/json.h"
#include "launcher/foundation/progress.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vlm::launcher {

// What identifying one disc image found, for the Disc page.
struct DiscInfo {
    bool readable = false;
    std::string problem;
    std::string volume;
    std::string boot;
    std::uint64_t size = 0;
    bool recognised = false;
};

DiscInfo inspectDisc(const std::filesystem::path& sourceRoot, const std::string& imagePath);

inline constexpr const char* kWrongSize =
    "This image is not the size of the known-good dump, so it may be damaged or modified.";

// The boot executable that a SYSTEM.CNF text names in its BOOT2 line, or "".
std::string bootExecutable(const std::string& systemCnf);

// Reads hashesPath(sourceRoot) and refuses one that could not describe a disc:
// "iso" and every member of "files" need a finite size and a SHA-256 digest of
// 64 hexadecimal digits, and every key of "files" must be a path inside the
// disc (isDiscPath). The digests are handed out in lower case.
bool loadHashes(const std::filesystem::path& sourceRoot, JsonValue& hashes, std::string& error);

// A relative path of "/"-separated names that each pass isEntryName.
bool isDiscPath(std::string_view path);

// A "size" number of the hash file as bytes: truncated; negative and NaN give 0,
// values beyond 64 bits the largest count.
std::uint64_t byteCount(const JsonValue& number);

} // namespace vlm::launcher
