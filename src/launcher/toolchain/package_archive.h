#pragma once
// What a Linux distribution's package manager can install: the packages an
// offer names, the question that asks the manager about them, and its answer
// read back. Pure, so every manager's answer can be tested anywhere.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::launcher {

enum class PackageManager { Apt, Dnf, Pacman };

struct OfferedPackages {
    PackageManager manager = PackageManager::Apt;
    std::vector<std::string> packages;
};

// The manager and the packages of an offer's install command ("apt-get install -y a b",
// "dnf install -y a", "pacman -S --needed a"), without its options; nullopt for
// any other command.
std::optional<OfferedPackages> offeredPackages(std::string_view command);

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
