#pragma once
// The Linux distributions' package managers, one row each: the words that pick
// the system, its install command and packages, SDL3's package, the question
// that asks the manager what its archive has and its answer read back. The
// offers and the archive's answers are built from these rows alone. Pure, so
// every manager's answer can be tested anywhere.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::launcher {

// The packages a query's output names.
using ArchiveAnswer = std::vector<std::string> (*)(std::string_view output);

// The readers of each manager's answer.
std::vector<std::string> aptCandidates(std::string_view output);
std::vector<std::string> dnfNames(std::string_view output);
std::vector<std::string> pacmanMissing(std::string_view output);
std::vector<std::string> zypperNames(std::string_view output);

// Lists of words are written as the command shows them, one space apart.
struct PackageSystem {
    std::string_view names;    // any of these in the distribution's name picks the row; the first row wins
    std::string_view prepare;  // a command run before the install, or none
    std::string_view install;  // the install command; the packages follow it
    std::string_view compiler; // the packages when only the compiler is missing
    std::string_view tools;    // in their place when more is missing
    std::string_view window;   // always, after them
    std::string_view after;    // after the window's when more is missing
    std::string_view sdl;      // SDL3's package
    std::string_view query;    // asks the archive about the packages that follow, without the network
    ArchiveAnswer answer;
    bool answerNamesMissing; // the answer names what the archive lacks, and the query fails
    const char* hint;
    const char* note;
};

inline constexpr const char* kPackagesHint = "Your distribution's packages provide them.";
inline constexpr const char* kPackagesNote = "Your system asks for your password, then installs them.";
inline constexpr std::string_view kArchWindowPackages =
    "xorgproto libx11 libxext libxrender libxfixes libxrandr libxinerama libxcursor libxi libglvnd";

inline constexpr PackageSystem kPackageSystems[] = {
    // SteamOS says it is like Arch, but needs its developer mode first.
    {"steamos", "steamos-devmode enable --no-prompt", "pacman -S --noconfirm", "gcc glibc linux-api-headers",
     "gcc glibc linux-api-headers", kArchWindowPackages, "cmake ninja python pkgconf sdl3 ffmpeg alsa-lib",
     "sdl3", "pacman -S --print --print-format %n", pacmanMissing, true,
     "SteamOS comes without a compiler or its libraries' headers, and keeps its system files read-only. Its "
     "developer mode unlocks them. A SteamOS update undoes all of this, and they need installing again.",
     "SteamOS asks for your password (set one with passwd in Konsole if you never did), turns on its "
     "developer mode, then installs them."},
    {"debian ubuntu", "apt-get update", "apt-get install -y", "g++",
     "cmake ninja-build python3 g++ pkg-config libsdl3-dev libavcodec-dev libavformat-dev libavutil-dev "
     "libswresample-dev libswscale-dev libasound2-dev",
     "x11proto-dev libx11-dev libxext-dev libxrender-dev libxfixes-dev libxrandr-dev libxinerama-dev "
     "libxcursor-dev libxi-dev libgl-dev",
     "", "libsdl3-dev", "apt-cache policy", aptCandidates, false, kPackagesHint, kPackagesNote},
    // The line feed of dnf's query format is dnf5's to ask for; dnf 4 adds its
    // own, and the blank lines are skipped.
    {"fedora rhel", "", "dnf install -y", "gcc-c++",
     "cmake ninja-build python3 gcc-c++ pkgconf SDL3-devel ffmpeg-free-devel alsa-lib-devel",
     "xorg-x11-proto-devel libX11-devel libXext-devel libXrender-devel libXfixes-devel libXrandr-devel "
     "libXinerama-devel libXcursor-devel libXi-devel mesa-libGL-devel",
     "", "SDL3-devel", "dnf --cacheonly --quiet repoquery --queryformat %{name}\n", dnfNames, false,
     kPackagesHint, kPackagesNote},
    {"suse", "", "zypper --non-interactive install", "gcc-c++",
     "cmake ninja python3 gcc-c++ pkgconf-pkg-config SDL3-devel ffmpeg-7-libavcodec-devel "
     "ffmpeg-7-libavformat-devel ffmpeg-7-libavutil-devel ffmpeg-7-libswresample-devel "
     "ffmpeg-7-libswscale-devel alsa-devel",
     "xorgproto-devel libX11-devel libXext-devel libXrender-devel libXfixes-devel libXrandr-devel "
     "libXinerama-devel libXcursor-devel libXi-devel Mesa-libGL-devel",
     "", "SDL3-devel", "zypper --non-interactive --no-refresh --quiet search --match-exact --type package",
     zypperNames, false, kPackagesHint, kPackagesNote},
    {"arch", "", "pacman -S --needed --noconfirm", "gcc mesa",
     "cmake ninja python gcc pkgconf sdl3 ffmpeg alsa-lib mesa", kArchWindowPackages, "", "sdl3",
     "pacman -S --print --print-format %n", pacmanMissing, true, kPackagesHint, kPackagesNote},
};

// The row `distribution` picks ("steamos arch", "linuxmint ubuntu debian", ...); none for other systems.
const PackageSystem* packageSystem(std::string_view distribution);

// "a b  c" -> {"a", "b", "c"}.
std::vector<std::string> wordsOf(std::string_view words);

struct OfferedPackages {
    const PackageSystem* system = nullptr;
    std::vector<std::string> packages;
};

// The shell command that installs `offered`, without any privilege prefix.
std::string installCommand(const OfferedPackages& offered);

// The program and arguments that ask the manager about `offered`. Each reads
// only what is on the machine (dnf its metadata cache), so a tool check never
// waits for the network.
std::vector<std::string> packageQuery(const OfferedPackages& offered);

// Of the offered packages, those the query's output (standard output and error
// together) and exit code say the archive lacks. Empty when the answer cannot
// tell: the query failed, or it knew none of them, as an empty or broken
// archive would answer.
std::vector<std::string> unknownPackages(const OfferedPackages& offered, std::string_view output,
                                         int exitCode);

} // namespace vlm::launcher
