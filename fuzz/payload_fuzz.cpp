// Any payload.json in a folder that holds a payload's files: loadPayload
// refuses it with a reason, or gives a payload whose parts it checked exist,
// each tool's version at most once and in the order reports list them.

#include "fuzz_support.h"
#include "launcher/payload/payload.h"

#include <algorithm>
#include <filesystem>

using namespace vlm;
namespace fs = std::filesystem;

namespace {

// A folder with what the manifests of real releases name, made once.
const fs::path& payloadFolder() {
    static const fuzz::TempFolder folder("payload-fuzz");
    static const bool made = [] {
        fs::create_directories(folder.path / "source");
        fs::create_directories(folder.path / "tools" / "cmake" / "bin");
        fs::create_directories(folder.path / "tools" / "python");
        fuzz::writeFile(folder.path / "source" / "setup.py", "");
        fuzz::writeFile(folder.path / "tools" / "python" / "python3", "");
        fuzz::writeFile(folder.path / "tools" / "recompiler", "");
        return true;
    }();
    (void)made;
    return folder.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& folder = payloadFolder();
    fuzz::writeFile(folder / "payload.json", fuzz::asText(data, size));
    std::string error;
    const std::optional<launcher::Payload> payload = launcher::loadPayload(folder, error);
    if (!payload) {
        fuzz::check(!error.empty());
        return 0;
    }
    std::error_code ignored;
    fuzz::check(payload->root == folder && fs::is_regular_file(payload->source / "setup.py", ignored) &&
                fs::exists(payload->python, ignored) && fs::is_directory(payload->cmake, ignored));
    fuzz::check(payload->recompiler.empty() || fs::is_regular_file(payload->recompiler, ignored));
    std::size_t order = 0;
    for (const auto& [tool, version] : payload->versions) {
        const auto* at = std::find(launcher::kToolOrder.begin() + order, launcher::kToolOrder.end(), tool);
        fuzz::check(at != launcher::kToolOrder.end());
        order = static_cast<std::size_t>(at - launcher::kToolOrder.begin()) + 1;
    }
    return 0;
}
