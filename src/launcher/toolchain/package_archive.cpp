#include "launcher/toolchain/package_archive.h"

#include "ui/text.h"

#include <algorithm>
#include <array>

namespace vlm::launcher {

namespace {

struct InstallWords {
    PackageManager manager;
    std::string_view words;
};

constexpr std::array kInstallWords = {
    InstallWords{PackageManager::Apt, "apt-get install "},
    InstallWords{PackageManager::Dnf, "dnf install "},
    InstallWords{PackageManager::Pacman, "pacman -S "},
};

// Calls `each` with every line of `text`, without its line feed.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

// apt-cache policy opens a block "name:" for each package it knows, with a
// "  Candidate: version" line in it; "(none)" means nothing to install.
std::vector<std::string> aptCandidates(std::string_view policy) {
    std::vector<std::string> found;
    std::string current;
    forEachLine(policy, [&](std::string_view line) {
        if (!line.empty() && line.front() != ' ' && line.back() == ':') {
            current = std::string(line.substr(0, line.size() - 1));
        } else if (const std::string_view trimmed = ui::trim(line); trimmed.starts_with("Candidate:")) {
            if (ui::trim(trimmed.substr(10)) != "(none)" && !current.empty()) {
                found.push_back(current);
            }
        }
    });
    return found;
}

// dnf repoquery prints the name of each package it has, a line each.
std::vector<std::string> dnfNames(std::string_view output) {
    std::vector<std::string> found;
    forEachLine(output, [&](std::string_view line) { found.emplace_back(ui::trim(line)); });
    return found;
}

// pacman names each package it lacks ("error: target not found: name") and
// then answers nothing else.
std::vector<std::string> pacmanMissing(std::string_view output) {
    constexpr std::string_view kMissing = "target not found: ";
    std::vector<std::string> missing;
    forEachLine(output, [&](std::string_view line) {
        if (const std::size_t at = line.find(kMissing); at != std::string_view::npos) {
            missing.emplace_back(ui::trim(line.substr(at + kMissing.size())));
        }
    });
    return missing;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::optional<OfferedPackages> offeredPackages(std::string_view command) {
    for (const InstallWords& install : kInstallWords) {
        const std::size_t at = command.find(install.words);
        if (at == std::string_view::npos) {
            continue;
        }
        OfferedPackages offered{install.manager, {}};
        std::string_view rest = command.substr(at + install.words.size());
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
            if (word == "&&") {
                break;
            }
            if (!word.empty() && !word.starts_with('-')) {
                offered.packages.emplace_back(word);
            }
        }
        return offered;
    }
    return std::nullopt;
}

std::vector<std::string> packageQuery(const OfferedPackages& offered) {
    std::vector<std::string> args;
    switch (offered.manager) {
    case PackageManager::Apt:
        args = {"apt-cache", "policy"};
        break;
    case PackageManager::Dnf:
        // The line feed is dnf5's to ask for; dnf 4 adds its own, and the blank lines are skipped.
        args = {"dnf", "--cacheonly", "--quiet", "repoquery", "--queryformat", "%{name}\n"};
        break;
    case PackageManager::Pacman:
        args = {"pacman", "-S", "--print", "--print-format", "%n"};
        break;
    }
    args.insert(args.end(), offered.packages.begin(), offered.packages.end());
    return args;
}

std::vector<std::string> unknownPackages(const OfferedPackages& offered, std::string_view output,
                                         int exitCode) {
    // pacman's answer names what it lacks, and fails; the others' name what they have.
    const bool namesMissing = offered.manager == PackageManager::Pacman;
    if ((exitCode != 0) != namesMissing) {
        return {};
    }
    const std::vector<std::string> named = offered.manager == PackageManager::Apt   ? aptCandidates(output)
                                           : offered.manager == PackageManager::Dnf ? dnfNames(output)
                                                                                    : pacmanMissing(output);
    std::vector<std::string> unknown;
    for (const std::string& package : offered.packages) {
        if (holds(named, package) == namesMissing) {
            unknown.push_back(package);
        }
    }
    if (unknown.size() == offered.packages.size()) {
        return {};
    }
    return unknown;
}

} // namespace vlm::launcher
