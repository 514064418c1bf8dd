// Any path text, as a folder to show or as a dropped disc. The file:// address
// holds only unreserved bytes and escapes, and decodes to the path with "/"
// separators and a leading "/". A dropped path is remembered as it was, line
// breaks aside, and looking at it says why it is not the disc.

#include "base/text.h"
#include "fuzz_support.h"
#include "launcher/disc/disc_info.h"
#include "launcher/foundation/launcher_config.h"
#include "launcher/foundation/paths.h"
#include "launcher/window/file_url.h"

#include <algorithm>
#include <filesystem>

using namespace vlm;
namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

void checkUrl(std::string_view path) {
    const std::string url = launcher::fileUrl(path);
    constexpr std::string_view kScheme = "file:///";
    fuzz::check(url.starts_with(kScheme));
    std::string decoded;
    for (std::size_t i = kScheme.size() - 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '%') {
            fuzz::check(i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0);
            decoded += static_cast<char>(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
            i += 2;
            continue;
        }
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           std::string_view("-._~/:").find(c) != std::string_view::npos;
        fuzz::check(plain);
        decoded += c;
    }
    std::string expected(path);
    std::replace(expected.begin(), expected.end(), '\\', '/');
    if (!expected.starts_with('/')) {
        expected.insert(0, "/");
    }
    fuzz::check(decoded == expected);
}

// A folder of our own holding a file that is no disc, a folder and no hash file.
const fs::path& dropFolder() {
    static const fuzz::TempFolder folder("drop-fuzz");
    static const bool made = [] {
        fuzz::writeFile(folder.path / "a.iso", std::string(40000, '\0'));
        fs::create_directories(folder.path / "folder.iso");
        return true;
    }();
    (void)made;
    return folder.path;
}

// Drops are whole paths; relative texts are taken inside our own folder.
void checkDrop(std::string path) {
    if (!path.starts_with('/')) {
        path = launcher::pathUtf8(dropFolder()) + "/" + path;
    }
    launcher::LauncherConfig config;
    config.disc = path;
    fuzz::check(launcher::parseConfig(launcher::formatConfig(config)).disc == base::withoutLineBreaks(path));
    const launcher::DiscInfo info = launcher::inspectDisc(dropFolder(), path);
    fuzz::check(!info.recognised && !info.problem.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path(fuzz::asText(data, size));
    checkUrl(path);
    checkDrop(path);
    return 0;
}
