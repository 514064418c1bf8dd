#include "launcher/foundation/source_tree.h"

#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"

#include <SDL3/SDL.h>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

constexpr int kSearchDepth = 8;

} // namespace

fs::path hashesPath(const fs::path& sourceRoot) {
    return sourceRoot / "config" / kBootName / "hashes.json";
}

bool isRepo(const fs::path& dir) {
    return missingFromRepo(dir).empty();
}

std::string missingFromRepo(const fs::path& dir) {
    std::string missing;
    for (const fs::path& relative : {fs::path("setup.py"), hashesPath({})}) {
        if (!isRegularFile(dir / relative)) {
            missing += (missing.empty() ? "" : " and ") + relative.generic_string();
        }
    }
    return missing;
}

std::string notASourceTree(const std::string& repo) {
    return repo + " has no " + missingFromRepo(utf8Path(repo));
}

std::optional<fs::path> findRepo(const std::string& hint, const std::vector<fs::path>& starts) {
    if (!hint.empty()) {
        fs::path given = utf8Path(hint);
        return isRepo(given) ? std::optional(given) : std::nullopt;
    }
    for (fs::path dir : starts) {
        for (int level = 0; level < kSearchDepth && !dir.empty(); ++level) {
            if (isRepo(dir)) {
                std::error_code error;
                fs::path canonical = fs::weakly_canonical(dir, error);
                return error ? dir : canonical;
            }
            if (dir.parent_path() == dir) {
                break;
            }
            dir = dir.parent_path();
        }
    }
    return std::nullopt;
}

std::vector<fs::path> repoSearchStarts() {
    std::vector<fs::path> starts;
    if (const char* base = SDL_GetBasePath()) {
        // SDL ends the folder with a separator; without this the walk would
        // spend its first step on the same folder.
        fs::path dir = utf8Path(base);
        if (!dir.has_filename() && dir.has_relative_path()) {
            dir = dir.parent_path();
        }
        starts.push_back(dir);
    }
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    starts.push_back(error ? fs::path() : cwd);
    return starts;
}

} // namespace vlm::launcher
