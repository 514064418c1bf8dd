#pragma once
// The release's payload: the source tree, prefetched library sources, prebuilt
// dependencies and build tools shipped beside the program, described by payload.json.

#include "launcher/foundation/child_process.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlm::launcher {

// What payload.json says about a release's payload, with its paths resolved
// against the payload folder. A present Payload means release mode.
struct Payload {
    std::filesystem::path root;
    std::string version;
    std::string platform;
    std::filesystem::path source;
    std::filesystem::path fetch;
    std::filesystem::path deps;
    std::filesystem::path python;
    std::filesystem::path cmake; // the folder holding the cmake executable
    std::filesystem::path ninja; // the folder holding the ninja executable
    std::filesystem::path pkgconf;
    std::filesystem::path recompiler; // empty: built from source
    std::vector<std::pair<std::string, std::string>> versions;
    std::vector<std::string> fetched;
    // Tools of kToolOrder that the release leaves to the player's system (the
    // manifest's "system"); their paths above stay empty.
    std::vector<std::string> systemTools;
};

// The tools a release can bring, in the order reports list them.
inline constexpr std::array<const char*, 6> kToolOrder = {"Python",  "CMake", "Ninja",
                                                          "pkgconf", "SDL3",  "FFmpeg"};

// Reads folder/payload.json; empty, with `error` set, when it is missing, does not
// parse or describes an incomplete payload.
std::optional<Payload> loadPayload(const std::filesystem::path& folder, std::string& error);

// The "payload" folder beside the program, when it holds a usable payload.
// `problem` says why not, for a player, when that folder has a payload.json
// that cannot be used; it stays empty when there is none to read.
std::optional<Payload> findPayload(std::string& problem);

// workspace / "Velmora-source": the source root of every build step in release mode.
std::filesystem::path unpackedSource(const std::filesystem::path& workspace);

// The payload's tool folders before PATH, and PKG_CONFIG_PATH into repo's copy of the deps.
ChildEnvironment payloadEnvironment(const Payload& payload, const std::filesystem::path& repo);

// The environment of every child the launcher starts: the payload's in release
// mode (`repo` is the unpacked source folder), checkout mode's extra directories
// otherwise.
ChildEnvironment launcherEnvironment(const Payload* payload, const std::filesystem::path& repo);

// Extra arguments for the CMake configure steps.
std::vector<std::string> payloadCMakeArgs(const Payload& payload, const std::filesystem::path& repo);

} // namespace vlm::launcher
