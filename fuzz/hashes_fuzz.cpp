// Any hash file: loadHashes refuses it with a reason, or every file it lists
// has a size and digest and a path that stays inside the disc's folder. And
// every path isDiscPath accepts stays inside the folder it is joined to.

#include "fuzz_support.h"
#include "launcher/disc/disc_info.h"
#include "launcher/foundation/json.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"

#include <cmath>
#include <filesystem>

using namespace vlm;
namespace fs = std::filesystem;

namespace {

const fs::path& sourceRoot() {
    static const fuzz::TempFolder folder("hashes-fuzz");
    static const bool made = fs::create_directories(launcher::hashesPath(folder.path).parent_path());
    (void)made;
    return folder.path;
}

// Joined to a folder and made normal, the path is still below that folder.
bool staysInside(const std::string& path) {
    const fs::path base = "/disc";
    const fs::path joined = (base / launcher::utf8Path(path)).lexically_normal();
    const fs::path relative = joined.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != "." &&
           relative.is_relative();
}

void checkSize(const launcher::JsonValue& description) {
    const launcher::JsonValue& size = description["size"];
    fuzz::check(size.kind == launcher::JsonValue::Kind::Number && std::isfinite(size.number) &&
                size.number >= 0);
    fuzz::check(description["sha256"].kind == launcher::JsonValue::Kind::String);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::asText(data, size));
    if (launcher::isDiscPath(text)) {
        fuzz::check(staysInside(text));
    }

    const fs::path& root = sourceRoot();
    fuzz::writeFile(launcher::hashesPath(root), text);
    launcher::JsonValue hashes;
    std::string error;
    if (!launcher::loadHashes(root, hashes, error)) {
        fuzz::check(!error.empty());
        return 0;
    }
    checkSize(hashes["iso"]);
    for (const auto& [path, description] : hashes["files"].members) {
        fuzz::check(launcher::isDiscPath(path) && staysInside(path));
        checkSize(description);
    }
    return 0;
}
