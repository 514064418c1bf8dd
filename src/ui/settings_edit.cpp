// The launcher's edit of the game's settings file: the three picture lines
// take new values and every other byte stays as the game or the player left it.

#include "ui/settings.h"
#include "ui/settings_detail.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vlm::ui {
namespace {

using namespace settings_detail;

// One line the launcher owns: where it goes, what it says, and whether a value
// the file already has says the same (a player's "true" or "2.0" stays).
struct PictureLine {
    std::string_view section;
    std::string_view key;
    std::string value;
    std::function<bool(std::string_view)> says;
};

std::vector<PictureLine> pictureLines(const Settings& picture) {
    return {
        {"window", "fullscreen", picture.fullscreen ? "1" : "0",
         [&](std::string_view value) {
             return parseBool(value) == picture.fullscreen;
         }},
        {"display", "scale", std::to_string(picture.scale),
         [&](std::string_view value) {
             const auto number = parseNumber(value, 1, 8);
             return number && static_cast<std::uint32_t>(*number) == picture.scale;
         }},
        {"display", "aspect", nameOf(picture.aspect, kAspects),
         [&](std::string_view value) {
             return parseNamed(value, kAspects) == picture.aspect;
         }},
    };
}

// An added line, as the game writes it.
std::string entryLine(const PictureLine& own, std::string_view eol) {
    return std::string(own.key).append(" = ").append(own.value).append(eol);
}

// A line of the file with its line feed, if it has one.
struct RawLine {
    std::string_view text;
    bool ended = false;
};

std::vector<RawLine> splitLines(std::string_view text) {
    std::vector<RawLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back({text.substr(0, end), end != std::string_view::npos});
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

} // namespace

std::string editPictureSettings(std::string_view text, const Settings& picture) {
    const std::vector<PictureLine> wanted = pictureLines(picture);
    const std::vector<RawLine> lines = splitLines(text);
    const std::size_t firstBreak = text.find('\n');
    const std::string_view eol =
        firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n"
                                                                                               : "\n";

    // A missing key goes after the last header or entry of its section.
    std::vector<std::string> replaced(lines.size());
    std::vector<bool> present(wanted.size(), false);
    std::vector<std::optional<std::size_t>> lastOfSection(wanted.size());
    std::string_view section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const FileLine line = readFileLine(lines[i].text);
        if (line.kind == FileLine::Kind::Section) {
            section = line.name;
        }
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            const PictureLine& own = wanted[k];
            if (line.kind == FileLine::Kind::Ignored || section != own.section) {
                continue;
            }
            lastOfSection[k] = i;
            if (line.kind != FileLine::Kind::Entry || line.name != own.key) {
                continue;
            }
            present[k] = true;
            if (!own.says(line.value)) {
                const std::string_view raw = lines[i].text;
                // "key =" with nothing after it gets the space the game writes.
                const bool spaced = !line.value.empty() || raw[line.valueBegin - 1] != '=';
                replaced[i] = std::string(raw.substr(0, line.valueBegin)) + (spaced ? "" : " ") + own.value +
                              std::string(raw.substr(line.valueEnd));
            }
        }
    }

    std::string out;
    out.reserve(text.size() + 64);
    const auto addedAfter = [&](std::size_t i) {
        std::string added;
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (!present[k] && lastOfSection[k] == i) {
                added += entryLine(wanted[k], eol);
            }
        }
        return added;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += replaced[i].empty() ? lines[i].text : std::string_view(replaced[i]);
        std::string added = addedAfter(i);
        if (lines[i].ended) {
            out += '\n';
            out += added;
        } else if (!added.empty()) {
            // The file ended without a line break, and still does.
            added.resize(added.size() - eol.size());
            out.append(eol).append(added);
        }
    }
    // Sections the file lacks go at its end, in the order the game writes them.
    std::string_view appended;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        if (present[k] || lastOfSection[k]) {
            continue;
        }
        if (wanted[k].section != appended) {
            if (!out.empty() && out.back() != '\n') {
                out += eol;
            }
            if (!out.empty()) {
                out += eol;
            }
            out.append("[").append(wanted[k].section).append("]").append(eol);
            appended = wanted[k].section;
        }
        out += entryLine(wanted[k], eol);
    }
    return out;
}

} // namespace vlm::ui
