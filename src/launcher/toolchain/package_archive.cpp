#include "launcher/toolchain/package_archive.h"

#include "base/text.h"

#include <algorithm>

namespace vlm::launcher {

namespace {

// Calls `each` with every line of `text`, without its line feed.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// apt-cache policy opens a block "name:" for each package it knows, with a
// "  Candidate: version" line in it; "(none)" means nothing to install.
std::vector<std::string> aptCandidates(std::string_view output) {
    std::vector<std::string> found;
    std::string current;
    forEachLine(output, [&](std::string_view line) {
        if (!line.empty() && line.front() != ' ' && line.back() == ':') {
            current = std::string(line.substr(0, line.size() - 1));
        } else if (const std::string_view trimmed = base::trim(line); trimmed.starts_with("Candidate:")) {
            if (base::trim(trimmed.substr(10)) != "(none)" && !current.empty()) {
                found.push_back(current);
            }
        }
    });
    return found;
}

// dnf repoquery prints the name of each package it has, a line each.
std::vector<std::string> dnfNames(std::string_view output) {
    std::vector<std::string> found;
    forEachLine(output, [&](std::string_view line) { found.emplace_back(base::trim(line)); });
    return found;
}

// pacman names each package it lacks ("error: target not found: name") and
// then answers nothing else.
std::vector<std::string> pacmanMissing(std::string_view output) {
    constexpr std::string_view kMissing = "target not found: ";
    std::vector<std::string> missing;
    forEachLine(output, [&](std::string_view line) {
        if (const std::size_t at = line.find(kMissing); at != std::string_view::npos) {
            missing.emplace_back(base::trim(line.substr(at + kMissing.size())));
        }
    });
    return missing;
}

// zypper search draws a table, "S | Name | Summary | Type", a row for each
// package it has; the name is the second column.
std::vector<std::string> zypperNames(std::string_view output) {
    std::vector<std::string> found;
    forEachLine(output, [&](std::string_view line) {
        const std::size_t first = line.find('|');
        if (first == std::string_view::npos) {
            return;
        }
        const std::string_view rest = line.substr(first + 1);
        const std::string_view name = base::trim(rest.substr(0, rest.find('|')));
        if (!name.empty() && name != "Name") {
            found.emplace_back(name);
        }
    });
    return found;
}

std::vector<std::string> wordsOf(std::string_view words) {
    std::vector<std::string> list;
    while (!words.empty()) {
        const std::size_t space = words.find(' ');
        if (const std::string_view word = words.substr(0, space); !word.empty()) {
            list.emplace_back(word);
        }
        words.remove_prefix(space == std::string_view::npos ? words.size() : space + 1);
    }
    return list;
}

const PackageSystem* packageSystem(std::string_view distribution) {
    for (const PackageSystem& system : kPackageSystems) {
        for (const std::string& name : wordsOf(system.names)) {
            if (distribution.find(name) != std::string_view::npos) {
                return &system;
            }
        }
    }
    return nullptr;
}

std::string installCommand(const OfferedPackages& offered) {
    std::string command;
    if (!offered.system->prepare.empty()) {
        command = std::string(offered.system->prepare) + " && ";
    }
    command += offered.system->install;
    for (const std::string& package : offered.packages) {
        command += " " + package;
    }
    return command;
}

std::vector<std::string> packageQuery(const OfferedPackages& offered) {
    std::vector<std::string> args = wordsOf(offered.system->query);
    args.insert(args.end(), offered.packages.begin(), offered.packages.end());
    return args;
}

std::vector<std::string> unknownPackages(const OfferedPackages& offered, std::string_view output,
                                         int exitCode) {
    // pacman's answer names what it lacks, and fails; the others' name what they have.
    const bool namesMissing = offered.system->answerNamesMissing;
    if ((exitCode != 0) != namesMissing) {
        return {};
    }
    const std::vector<std::string> named = offered.system->answer(output);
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
