// Any CMakeCache.txt: forgetMovedCache keeps a cache that records its own
// folder (or records none) and touches nothing but the cache and CMakeFiles.
// "@BUILD@" in the input stands for the build folder's path, so the fuzzer can
// write caches of both kinds.

#include "fuzz_support.h"
#include "launcher/foundation/paths.h"
#include "launcher/stages/build_stages.h"

#include <filesystem>

using namespace vlm;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::TempFolder folder("cmake-cache-fuzz");
    const fs::path build = folder.path / "build";
    const fs::path cache = build / "CMakeCache.txt";
    const fs::path beside = folder.path / "beside.txt";
    // What the last run removed is made again.
    if (!fs::exists(build / "CMakeFiles")) {
        fs::create_directories(build / "CMakeFiles" / "3.25");
        fuzz::writeFile(build / "CMakeFiles" / "3.25" / "CMakeSystem.cmake", "x");
    }
    if (!fs::exists(beside)) {
        fuzz::writeFile(beside, "x");
    }

    std::string text(fuzz::asText(data, size));
    const std::string buildText = launcher::pathUtf8(build);
    for (std::size_t at = text.find("@BUILD@"); at != std::string::npos; at = text.find("@BUILD@", at)) {
        text.replace(at, 7, buildText);
        at += buildText.size();
    }
    fuzz::writeFile(cache, text);

    launcher::forgetMovedCache(build);

    std::error_code ignored;
    const bool cacheKept = fs::exists(cache, ignored);
    fuzz::check(cacheKept == fs::exists(build / "CMakeFiles", ignored));
    fuzz::check(fs::exists(beside, ignored) && fs::is_directory(build, ignored));
    constexpr std::string_view kKey = "CMAKE_CACHEFILE_DIR:INTERNAL=";
    const std::size_t at = text.find(kKey);
    if (at == std::string::npos) {
        fuzz::check(cacheKept);
    } else {
        const std::size_t start = at + kKey.size();
        const std::string recorded = text.substr(start, text.find_first_of("\r\n", start) - start);
        fuzz::check(cacheKept || recorded != buildText);
    }
    return 0;
}
