#include "launcher/disc/extraction_tree.h"

#include <string_view>
#include <utility>
#include <vector>

namespace vlm::launcher {

struct ExtractionTree::Folders {
    // The open folder of `relative` ("" for the root): the open chain is kept
    // as far as it matches, the rest is opened (made where missing) name by name.
    const FolderHandle* folder(std::string_view relative) {
        std::size_t depth = 0;
        while (!relative.empty()) {
            const std::size_t slash = relative.find('/');
            const std::string_view name = relative.substr(0, slash);
            if (depth >= chain.size() || chain[depth].first != name) {
                chain.resize(depth);
                FolderHandle next;
                std::string reason;
                if (!next.child(depth == 0 ? root : chain[depth - 1].second, name, true, reason)) {
                    chain.resize(depth);
                    return nullptr;
                }
                chain.emplace_back(std::string(name), std::move(next));
            }
            ++depth;
            relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
        }
        chain.resize(depth);
        return depth == 0 ? &root : &chain[depth - 1].second;
    }

    FolderHandle root;
    std::vector<std::pair<std::string, FolderHandle>> chain;
};

ExtractionTree::ExtractionTree() : folders(std::make_unique<Folders>()) {}

ExtractionTree::~ExtractionTree() = default;

bool ExtractionTree::open(const std::filesystem::path& destination) {
    std::string reason;
    return folders->root.openOwn(destination, true, reason);
}

bool ExtractionTree::makeFolder(const std::string& relative) {
    return folders->folder(relative) != nullptr;
}

bool ExtractionTree::createFile(const std::string& relative, OutputFile& out) {
    const auto [parent, name] = splitLastName(relative);
    const FolderHandle* into = folders->folder(parent);
    return into != nullptr && out.createIn(*into, name);
}

} // namespace vlm::launcher
