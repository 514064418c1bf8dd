#pragma once
// Weights the generated source files of the game by name and size, learns which
// of them are compiled already, and follows Ninja's output to mark them finished,
// so the compile stage's bar moves at the rate real work is done.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vlm::launcher {

double compileCost(std::string_view fileName, std::uint64_t bytes);

// The path below "build/generated/" with forward slashes and without ".o"/".obj";
// empty when the text names no generated file.
std::string generatedKey(std::string_view pathOrDescription);

// "[D/T]" at the start of a line, both counts plain decimal digits; a total of 0
// is accepted here.
bool parseNinjaProgress(std::string_view line, std::uint64_t& done, std::uint64_t& total);

// All generated source files with their weights; files count as large from a cost of 100.
struct CompilePlan {
    // One generated source file.
    struct File {
        double cost = 0;
        bool compiled = false;
    };

    // Hashes keys as views, so a Ninja line's key is looked up without a copy.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };

    std::unordered_map<std::string, File, KeyHash, std::equal_to<>> files;
    double totalCost = 0;
    double doneCost = 0;
    std::uint64_t left = 0;
    std::uint64_t largeLeft = 0;

    void scan(const std::filesystem::path& generatedFolder, const std::filesystem::path& buildFolder);
    // Marks the file that a Ninja edge description names; true when it is planned.
    bool finish(std::string_view description);
    void forgetCompiled();
};

} // namespace vlm::launcher
