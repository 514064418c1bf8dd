/*
 * Fixes where a build leaves its programs and decides whether an earlier build can be used again.
 * markBuilt records the inputs as text, and launcherBuilt compares that record with text made
 * afresh from the current inputs.
 */
#include "launcher/build_stages.h"

#include "launcher/disc_stages.h"
#include "launcher/paths.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* kExe = ".exe";
#else
constexpr const char* kExe = "";
#endif

// The whole file as bytes; empty when it cannot be opened.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isRegularFile(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

} // namespace

fs::path recompilerPath(const fs::path& repo) {
    return repo / "build" / "ps2recomp-standalone" / "ps2xRecomp" / (std::string("ps2_recomp") + kExe);
}

fs::path gamePath(const fs::path& repo) {
    return repo / "build" / "game" / "src" / "runtime" / (std::string("vlm") + kExe);
}

fs::path builtMarker(const fs::path& repo) {
    return repo / "build" / "game" / "launcher-built.txt";
}

// Writer and checker share this text, so a change to its format makes existing markers stop
// matching.
std::string builtText(const BuiltFrom& from) {
    return pathUtf8(from.workspace) + "\n" + from.release + "\n" + pathUtf8(from.disc) + "\n";
}

void markBuilt(const fs::path& repo, const BuiltFrom& from) {
    std::ofstream out(builtMarker(repo), std::ios::binary | std::ios::trunc);
    out << builtText(from);
}

bool launcherBuilt(const fs::path& repo, const BuiltFrom& from) {
    std::string marker = readText(builtMarker(repo));
    // Lets a marker with CRLF line ends still match.
    std::erase(marker, '\r');
    // The marker alone is not enough, since the game or the extracted disc may have been deleted
    // since. A missing marker reads as empty, which cannot equal text holding three newlines.
    return marker == builtText(from) && isRegularFile(gamePath(repo)) &&
           isRegularFile(extractedDisc(from.workspace) / "SLUS_990.17");
}

} // namespace vlm::launcher
