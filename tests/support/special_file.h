#pragma once
// The kinds of file that are neither file, folder nor link (POSIX only), and
// how the launcher names them when it meets one where it copies.

#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vlm::test {

struct SpecialFile {
    const char* name;
    mode_t mode;
    const char* reason;
};

inline constexpr SpecialFile kSpecialFiles[] = {
    {"pipe", S_IFIFO | 0644, "it is a named pipe, not a file"},
    {"null", S_IFCHR | 0644, "it is a device, not a file"},
};

// Makes one at `path` (the device as /dev/null is); false, said on the
// output, where the system will not (a device needs root).
inline bool makeSpecialFile(const std::filesystem::path& path, const SpecialFile& kind) {
    if (::mknod(path.c_str(), kind.mode, S_ISCHR(kind.mode) ? makedev(1, 3) : 0) != 0) {
        std::cout << "skipped: cannot make " << kind.name << " here (mknod needs root)\n";
        return false;
    }
    return true;
}

} // namespace vlm::test
