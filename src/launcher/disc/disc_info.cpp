#include "launcher/disc/disc_info.h"

#include "base/text.h"
#include "launcher/disc/disc_diagnosis.h"
#include "launcher/disc/iso_file.h"
#include "launcher/disc/iso_image.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

bool startsWithBoot2(std::string_view line) {
    constexpr std::string_view key = "BOOT2";
    return line.size() >= key.size() && base::equalIgnoringCase(line.substr(0, key.size()), key);
}

std::string valueOfBootLine(std::string_view line) {
    const std::size_t equals = line.find('=');
    std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : base::trim(line.substr(equals + 1));
    if (const std::size_t colon = value.find(':'); colon != std::string_view::npos) {
        value.remove_prefix(colon + 1);
    }
    while (!value.empty() && (value.front() == '\\' || value.front() == '/')) {
        value.remove_prefix(1);
    }
    return std::string(value.substr(0, value.find(';')));
}

std::string systemCnfText(const IsoImage& image) {
    const IsoEntry* entry = image.find("SYSTEM.CNF");
    std::string text;
    std::string ignored;
    if (entry == nullptr || !image.read(*entry, text, ignored)) {
        return {};
    }
    return text;
}

// A "size" that a file can have: a finite number, not negative.
bool isByteCount(const JsonValue& value) {
    return value.kind == JsonValue::Kind::Number && std::isfinite(value.number) && value.number >= 0 &&
           value.number < 18446744073709551616.0;
}

// A SHA-256 digest as hexadecimal digits, of either case.
bool isDigest(const JsonValue& value) {
    return value.kind == JsonValue::Kind::String && value.text.size() == 64 &&
           std::all_of(value.text.begin(), value.text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A known-good description: a size and a digest.
bool isDescription(const JsonValue& value) {
    return value.kind == JsonValue::Kind::Object && isByteCount(value["size"]) && isDigest(value["sha256"]);
}

// Digests are compared as our hashing writes them: in lower case.
void lowerDigest(JsonValue& description) {
    std::string& digest = description.members["sha256"].text;
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
}

// What is wrong with a parsed hash file, or "" when nothing is.
std::string hashesProblem(const JsonValue& hashes) {
    if (!isDescription(hashes["iso"])) {
        return "\"iso\" is missing or has no valid size and digest";
    }
    const JsonValue& files = hashes["files"];
    if (files.kind != JsonValue::Kind::Object) {
        return "\"files\" is missing or not an object";
    }
    for (const auto& [path, description] : files.members) {
        if (!isDiscPath(path)) {
            return "\"" + base::shownName(path) + "\" is not a path inside the disc";
        }
        if (!isDescription(description)) {
            return "\"" + base::shownName(path) + "\" has no valid size and digest";
        }
    }
    return {};
}

} // namespace

bool isDiscPath(std::string_view path) {
    for (;;) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        if (!isEntryName(name)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        path.remove_prefix(slash + 1);
    }
}

std::uint64_t byteCount(const JsonValue& number) {
    const double value = std::trunc(number.number);
    if (!(value > 0)) {
        return 0; // also NaN
    }
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

std::string bootExecutable(const std::string& systemCnf) {
    std::string_view rest = systemCnf;
    for (;;) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = base::trim(rest.substr(0, end));
        if (startsWithBoot2(line)) {
            return valueOfBootLine(line);
        }
        if (end == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(end + 1);
    }
}

bool loadHashes(const fs::path& sourceRoot, JsonValue& hashes, std::string& error) {
    const fs::path file = hashesPath(sourceRoot);
    const std::string text = readText(file);
    if (text.empty()) {
        error = "The source tree has no " + base::shownPath(file) + ".";
        return false;
    }
    std::string problem;
    if (!parseJson(text, hashes, problem)) {
        error = base::shownPath(file) + ": " + problem;
        return false;
    }
    problem = hashesProblem(hashes);
    if (!problem.empty()) {
        error = "The hash file " + base::shownPath(file) + " is damaged: " + problem + ".";
        return false;
    }
    lowerDigest(hashes.members["iso"]);
    for (auto& [path, description] : hashes.members["files"].members) {
        lowerDigest(description);
    }
    return true;
}

DiscInfo inspectDisc(const fs::path& sourceRoot, const std::string& imagePath) {
    DiscInfo info;
    // Refused here already, not at the compile that would choke on it.
    info.problem = toolPathProblem("disc image", utf8Path(imagePath));
    if (!info.problem.empty()) {
        info.problem += std::string(" ") + kRenameTheDisc;
        return info;
    }
    IsoImage image;
    if (!image.open(imagePath, info.problem)) {
        JsonValue hashes;
        std::string ignored;
        if (const std::string cause =
                loadHashes(sourceRoot, hashes, ignored)
                    ? unopenedCause(info.problem, image.size, byteCount(hashes["iso"]["size"]))
                    : std::string();
            !cause.empty()) {
            info.problem += " " + cause;
        }
        return info;
    }
    info.readable = true;
    info.volume = image.volume;
    info.size = image.size;
    info.boot = bootExecutable(systemCnfText(image));

    JsonValue hashes;
    if (!loadHashes(sourceRoot, hashes, info.problem)) {
        return info;
    }
    if (info.boot == kBootName) {
        info.recognised = info.size == byteCount(hashes["iso"]["size"]);
        if (!info.recognised) {
            info.problem = kWrongSize;
        }
    } else if (info.boot.empty()) {
        info.problem = "This disc image has no PlayStation 2 boot file.";
    } else {
        info.problem =
            "This is " + info.boot + ". Velmora needs the North American release, " + kBootName + ".";
    }
    return info;
}

} // namespace vlm::launcher
