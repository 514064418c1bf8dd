#pragma once
// The release archive that scripts/release made, unpacked as a player unpacks
// it, and the bare system a player's machine may be: a search path holding the
// C++ compiler and a few base programs only. The tests that use it skip unless
// VLM_RELEASE_ARCHIVE names the archive (sample.iso, the disc its payload
// knows, lies beside it).

#include <filesystem>
#include <string>
#include <vector>

namespace vlm::test {

struct ReleaseBundle {
    std::filesystem::path root; // the unpacked velmora-<version>-<platform> folder
    std::filesystem::path disc; // the sample disc beside the archive
    std::string version;        // the payload's version, as the archive's name holds it
    std::string skip;           // why there is none; empty when there is
    std::string failure;        // why unpacking it failed
    std::filesystem::path launcher() const { return root / "vlm-launcher"; }
};

// Unpacks the archive named by VLM_RELEASE_ARCHIVE into `folder`.
ReleaseBundle unpackRelease(const std::filesystem::path& folder);

// Fills `folder` with links to the compiler, its assembler and linker and the
// base programs a shell script needs, for a PATH of that folder alone.
void makeBarePath(const std::filesystem::path& folder);

// `args` run with nothing of the caller's environment but `env` ("NAME=value").
std::vector<std::string> withOnly(const std::vector<std::string>& env, const std::vector<std::string>& args);

} // namespace vlm::test
