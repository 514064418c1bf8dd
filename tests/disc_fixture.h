#pragma once
// Disc images for the disc tests: a small tree of files made into an ISO 9660
// image with xorriso, and a source root whose hashes.json describes it.

#include "launcher/sha256.h"
#include "support/test_support.h"

#include <filesystem>
#include <map>
#include <string>

namespace vlm::test {

inline std::string sha256Of(const std::string& bytes) {
    launcher::Sha256 hasher;
    hasher.update(bytes.data(), bytes.size());
    return hasher.finishHex();
}

// A folder's files (path inside the disc -> contents), written out and made into
// an image. The names are upper-case 8.3 so the image lists them unchanged.
using DiscFiles = std::map<std::string, std::string>;

// False with the reason when xorriso cannot make the image.
inline bool makeImage(const std::filesystem::path& tree, const DiscFiles& files,
                      const std::filesystem::path& image, std::string& reason) {
    for (const auto& [path, bytes] : files) {
        writeFile(tree / path, bytes);
    }
    const ProgramResult made = runProgram(
        {"xorriso", "-as", "mkisofs", "-quiet", "-V", "ASHEN_CROWN", "-o", image.string(), tree.string()});
    reason = made.exitCode == -1 ? "xorriso is not installed" : made.err;
    return made.exitCode == 0;
}

// The hash file of a known-good dump: the image's size and digest and, for each
// file, its size and digest.
inline std::string hashesJson(std::uint64_t imageSize, const std::string& imageDigest,
                              const DiscFiles& files) {
    std::string json = "{\"iso\": {\"size\": " + std::to_string(imageSize) + ", \"sha256\": \"" +
                       imageDigest + "\"},\n \"files\": {";
    const char* separator = "\n";
    for (const auto& [path, bytes] : files) {
        json += separator;
        json += "  \"" + path + "\": {\"size\": " + std::to_string(bytes.size()) + ", \"sha256\": \"" +
                sha256Of(bytes) + "\"}";
        separator = ",\n";
    }
    return json + "}}\n";
}

inline void writeHashes(const std::filesystem::path& sourceRoot, const std::string& json) {
    writeFile(sourceRoot / "setup.py", "");
    writeFile(sourceRoot / "config" / "SLUS_990.17" / "hashes.json", json);
}

} // namespace vlm::test
