#pragma once
// Recognising a Velmora source tree: the folder holds the regular files setup.py
// and config/SLUS_990.17/hashes.json.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

// The boot executable of the one disc the launcher builds; the tree's folders for it carry its name.
inline constexpr const char* kBootName = "SLUS_990.17";

// sourceRoot / "config" / kBootName / "hashes.json": the known-good dump's sizes and digests.
std::filesystem::path hashesPath(const std::filesystem::path& sourceRoot);

bool isRepo(const std::filesystem::path& dir);
// What `dir` lacks to be a source tree ("setup.py", the hash file's relative
// path, or both joined by " and "); "" for a source tree.
std::string missingFromRepo(const std::filesystem::path& dir);
// "P has no config/SLUS_990.17/hashes.json", for a --repo P that is no source tree.
std::string notASourceTree(const std::string& repo);

// With a non-empty hint, that folder if it is a source tree (no search). Without
// one, the first source tree found walking up at most 8 folders from each start.
std::optional<std::filesystem::path> findRepo(const std::string& hint,
                                              const std::vector<std::filesystem::path>& starts);

// Where the launcher looks for its source tree: the program's folder, then the
// working directory.
std::vector<std::filesystem::path> repoSearchStarts();

} // namespace vlm::launcher
