#include "support/release_bundle.h"

#include "support/test_support.h"

#include <cstdlib>

namespace vlm::test {

namespace fs = std::filesystem;

ReleaseBundle unpackRelease(const fs::path& folder) {
    ReleaseBundle bundle;
    const char* archive = std::getenv("VLM_RELEASE_ARCHIVE");
    if (archive == nullptr || *archive == '\0') {
        bundle.skip = "VLM_RELEASE_ARCHIVE names no archive (scripts/release makes one)";
        return bundle;
    }
    const fs::path file = archive;
    const std::string name = file.filename().string();
    const std::string suffix = name.ends_with(".zip") ? ".zip" : ".tar.gz";
    const std::string stem = name.substr(0, name.size() - suffix.size());
    // velmora-<version>-<platform>-x86_64
    const std::size_t platform = stem.rfind('-', stem.rfind('-') - 1);
    bundle.version = stem.substr(std::string("velmora-").size(), platform - std::string("velmora-").size());
    bundle.root = folder / stem;
    bundle.disc = file.parent_path() / "sample.iso";
    fs::create_directories(folder);
    const ProgramResult unpacked = suffix == ".zip"
                                       ? runProgram({"unzip", "-q", file.string(), "-d", folder.string()})
                                       : runProgram({"tar", "-C", folder.string(), "-xzf", file.string()});
    if (unpacked.exitCode != 0) {
        bundle.failure = "cannot unpack " + file.string() + ": " + unpacked.err;
    }
    return bundle;
}

void makeBarePath(const fs::path& folder) {
    fs::create_directories(folder);
    for (const char* program :
         {"c++",   "g++",     "gcc",     "cc",      "cpp", "as",   "ld",  "ar",  "ranlib", "nm",
          "strip", "objcopy", "objdump", "readelf", "sh",  "bash", "env", "cat", "ls",     "cp",
          "mv",    "rm",      "mkdir",   "uname",   "sed", "grep", "tr",  "id"}) {
        for (const char* dir : {"/usr/bin", "/bin"}) {
            const fs::path found = fs::path(dir) / program;
            if (fs::exists(found)) {
                fs::create_symlink(found, folder / program);
                break;
            }
        }
    }
}

std::vector<std::string> withOnly(const std::vector<std::string>& env, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/env", "-i"};
    all.insert(all.end(), env.begin(), env.end());
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace vlm::test
