#pragma once
// The folders of one extraction. On POSIX systems every folder and file below the
// destination is reached relative to a folder we opened, never through a link,
// and the folders of the last file stay open for the next one. On Windows each
// name is looked at on the way and a link in our place replaced.

#include "launcher/disc/iso_file.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vlm::launcher {

class ExtractionTree {
public:
    ExtractionTree();
    ~ExtractionTree();
    ExtractionTree(const ExtractionTree&) = delete;
    ExtractionTree& operator=(const ExtractionTree&) = delete;

    // Makes `destination` ours (a folder of ours, no link) and the root of what follows.
    bool open(const std::filesystem::path& destination);
    // The folder `relative` ("a/b", below the root), made where missing.
    bool makeFolder(const std::string& relative);
    // A new file `relative` in `out`, its folders made where missing.
    bool createFile(const std::string& relative, OutputFile& out);

private:
    struct Folders; // what the platform keeps between calls
    std::unique_ptr<Folders> folders;
};

} // namespace vlm::launcher
