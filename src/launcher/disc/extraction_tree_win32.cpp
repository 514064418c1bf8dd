#include "launcher/disc/extraction_tree.h"
#include "launcher/foundation/paths.h"

#include <system_error>

namespace vlm::launcher {

namespace fs = std::filesystem;

struct ExtractionTree::Folders {
    fs::path root;
};

ExtractionTree::ExtractionTree() : folders(std::make_unique<Folders>()) {}

ExtractionTree::~ExtractionTree() = default;

bool ExtractionTree::open(const fs::path& destination) {
    folders->root = destination;
    std::error_code failed;
    return makeOwnFolder(destination, failed);
}

bool ExtractionTree::makeFolder(const std::string& relative) {
    // Name by name below the root, which open() made ours.
    fs::path folder = folders->root;
    std::error_code failed;
    for (const fs::path& name : utf8Path(relative)) {
        folder /= name;
        if (!makeOwnFolder(folder, failed)) {
            return false;
        }
    }
    return true;
}

bool ExtractionTree::createFile(const std::string& relative, OutputFile& out) {
    if (!makeFolder(pathUtf8(utf8Path(relative).parent_path()))) {
        return false;
    }
    return out.create(folders->root / utf8Path(relative));
}

} // namespace vlm::launcher
