#pragma once
// The fixtures that the build made on its host (tests/fixtures): disc images
// with the folder trees they were mastered from, listings and digests. Tests
// that use them are built with VLM_FIXTURE_DIR and skip where one is missing.

#include "support/disc_image.h"
#include "support/test_support.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vlm::test {

// The fixture `name` (a path inside the fixture folder), or nullopt with why
// in `reason`: the build host lacked the tool that makes it.
inline std::optional<std::filesystem::path> fixture(const std::string& name, std::string& reason) {
    const std::filesystem::path path = std::filesystem::path(VLM_FIXTURE_DIR) / name;
    if (std::filesystem::exists(path)) {
        return path;
    }
    const std::string missing = VLM_FIXTURE_TOOLS_MISSING;
    reason = "the build made no " + name +
             (missing.empty() ? std::string() : "; not installed when it was configured: " + missing);
    return std::nullopt;
}

// The files below `tree` by their paths inside it ("DATA/A.BIN"), read whole.
inline DiscFiles treeFiles(const std::filesystem::path& tree) {
    DiscFiles files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(tree).generic_string()] = readFile(entry.path());
        }
    }
    return files;
}

// A disc image of the fixtures and the files it was mastered from.
struct DiscFixture {
    std::filesystem::path image;
    DiscFiles files;
};

// discs/IMAGE, mastered from discs/trees/TREE; nullopt as fixture() gives it.
inline std::optional<DiscFixture> discFixture(const std::string& tree, const std::string& image,
                                              std::string& reason) {
    const std::optional<std::filesystem::path> path = fixture("discs/" + image, reason);
    if (!path) {
        return std::nullopt;
    }
    return DiscFixture{*path, treeFiles(std::filesystem::path(VLM_FIXTURE_DIR) / "discs" / "trees" / tree)};
}

} // namespace vlm::test
