#pragma once
// Folder links that tests plant where someone else might, on any platform
// here. GCC 12's Windows runtime makes and sees no links, so there the system's
// calls do; under Wine, which makes none, the host's ln and rm do.

#include "support/test_support.h"

#include <filesystem>
#include <string>

#ifdef _WIN32
#include "launcher/foundation/paths.h"

#include <windows.h>
#endif

namespace vlm::test {

#ifdef _WIN32
inline bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

inline bool isLink(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Wine neither waits for a host program nor passes on its exit code: wait for
// `path` to appear or (`present` false) to go.
inline bool waitFor(const std::filesystem::path& path, bool present) {
    for (int i = 0; i < 200 && (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) != present;
         ++i) {
        Sleep(10);
    }
    return (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present;
}

// Removes a planted link at the end of a test: Wine's own removal would follow
// it and remove what it leads to.
struct HostLinkRemover {
    std::filesystem::path link;
    ~HostLinkRemover() {
        if (underWine()) {
            runProgram({"Z:\\bin\\rm", "-f", link.filename().string()}, link.parent_path());
            waitFor(link, false);
        }
    }
};

// A folder link `link` to the relative `target`: under Wine the host's ln
// (Wine shows such a link with the reparse attribute but cannot read it), on
// Windows with Developer Mode or an administrator's rights (false without).
inline bool plantFolderLink(const std::string& target, const std::filesystem::path& link) {
    if (underWine()) {
        runProgram({"Z:\\bin\\ln", "-s", target, link.filename().string()}, link.parent_path());
        return waitFor(link, true);
    }
    return CreateSymbolicLinkW(link.c_str(), launcher::utf8Path(target).make_preferred().c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | SYMBOLIC_LINK_FLAG_DIRECTORY) !=
           0;
}
#else
inline bool underWine() {
    return false;
}

inline bool isLink(const std::filesystem::path& path) {
    return std::filesystem::is_symlink(path);
}

struct HostLinkRemover {
    std::filesystem::path link;
};

inline bool plantFolderLink(const std::string& target, const std::filesystem::path& link) {
    std::filesystem::create_directory_symlink(target, link);
    return true;
}
#endif

} // namespace vlm::test
