#pragma once
// Where Homebrew keeps what the build may use on a Mac: its two homes (Apple
// silicon, Intel) and, in each, the LLVM it leaves out of the search path.

#include <array>
#include <string>

namespace vlm::launcher {

inline constexpr std::array<const char*, 2> kHomebrewHomes = {"/opt/homebrew", "/usr/local"};

inline std::array<std::string, 2> homebrewLlvmFolders() {
    return {std::string(kHomebrewHomes[0]) + "/opt/llvm/bin",
            std::string(kHomebrewHomes[1]) + "/opt/llvm/bin"};
}

// The homes' program folders that a fresh macOS search path lacks.
inline std::array<std::string, 3> homebrewProgramFolders() {
    return {std::string(kHomebrewHomes[0]) + "/bin", std::string(kHomebrewHomes[0]) + "/sbin",
            std::string(kHomebrewHomes[1]) + "/bin"};
}

} // namespace vlm::launcher
