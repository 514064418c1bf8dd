#include "ui/settings.h"

#include "base/text.h"
#include "base/user_file.h"
#include "ui/settings_detail.h"

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>
#include <algorithm>
#include <filesystem>
#include <locale>
#include <optional>
#include <sstream>

namespace vlm::ui {

namespace settings_detail {

FileLine readFileLine(std::string_view raw) {
    const std::string_view line = base::trim(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') {
        return {};
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        return {FileLine::Kind::Section, base::trim(line.substr(1, line.size() - 2)), {}, 0, 0};
    }
    const std::size_t equals = raw.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    const std::string_view after = raw.substr(equals + 1);
    const std::string_view value = base::trim(after);
    std::size_t begin = equals + 1;
    if (value.empty()) {
        const std::size_t blanks = after.find_first_not_of(" \t");
        begin += blanks == std::string_view::npos ? after.size() : blanks;
    } else {
        begin = static_cast<std::size_t>(value.data() - raw.data());
    }
    return {FileLine::Kind::Entry, base::trim(raw.substr(0, equals)), value, begin, begin + value.size()};
}

std::optional<bool> parseBool(std::string_view value) {
    if (value == "1" || value == "true" || value == "yes") {
        return true;
    }
    if (value == "0" || value == "false" || value == "no") {
        return false;
    }
    return std::nullopt;
}

std::optional<double> parseNumber(std::string_view value, double low, double high) {
    const std::string text(value);
    char* end = nullptr;
    const double number = base::strtodInC(text.c_str(), &end);
    if (end == text.c_str() || end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    const double clamped = std::clamp(number, low, high);
    if (!(clamped >= low && clamped <= high)) {
        return std::nullopt;
    }
    return clamped;
}

} // namespace settings_detail

namespace {

using namespace settings_detail;

std::filesystem::path pathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Every section and key of the file in the order they are written. Writing
// and reading both walk this one list, so the two cannot drift apart.
template <typename Record, typename Visitor>
void visitFields(Record& s, Visitor& visit) {
    visit.section("window");
    visit.boolean("fullscreen", s.fullscreen);
    visit.number("width", s.width, 0, 16384);
    visit.number("height", s.height, 0, 16384);
    visit.section("display");
    visit.number("scale", s.scale, 1, 8);
    visit.named("aspect", s.aspect, kAspects);
    visit.named("filter", s.filter, kFilters);
    visit.boolean("integer_scale", s.integer_scale);
    visit.boolean("remove_line_blend", s.remove_line_blend);
    visit.named("present", s.present, kPresentModes);
    visit.section("sound");
    visit.number("volume", s.volume, 0, 100);
    visit.boolean("muted", s.muted);
    visit.boolean("mute_in_background", s.mute_in_background);
    visit.section("controls");
    visit.boolean("keyboard", s.controls.keyboard);
    visit.named("controller", s.controls.controller, kSelections);
    visit.text("controller_guid", s.controls.controller_guid);
    visit.text("controller_serial", s.controls.controller_serial);
    visit.text("controller_name", s.controls.controller_name);
    visit.percent("stick_dead_zone", s.controls.stick_dead_zone, 0, 50);
    visit.percent("trigger_threshold", s.controls.trigger_threshold, 5, 95);
    visit.boolean("invert_camera_x", s.controls.invert_camera_x);
    visit.boolean("invert_camera_y", s.controls.invert_camera_y);
    visit.boolean("back_start_menu", s.back_start_menu);
    visit.bindings("controller", s.controls.controller_bindings);
    visit.bindings("keyboard", s.controls.keyboard_bindings);
    visit.section("interface");
    visit.number("ui_scale", s.ui_scale, 50, 250);
    visit.boolean("show_fps", s.show_fps);
    visit.named("fps_corner", s.fps_corner, kCorners);
    visit.boolean("notifications", s.notifications);
    visit.boolean("pause_in_menu", s.pause_in_menu);
    visit.boolean("pause_in_background", s.pause_in_background);
    visit.boolean("hide_idle_cursor", s.hide_idle_cursor);
    visit.section("game");
    visit.number("fast_forward_speed", s.fast_forward_speed, 0, 16);
}

// Writes each field as "key = value" under its section header.
class FileWriter {
public:
    FileWriter() {
        out.imbue(std::locale::classic());
        out << "; Velmora settings, written by the in-game menu (F1).\n";
    }

    std::string result() const { return out.str(); }

    void section(std::string_view name) { out << "\n[" << name << "]\n"; }
    void boolean(std::string_view key, bool value) { line(key, value ? "1" : "0"); }
    template <typename T>
    void number(std::string_view key, T value, double, double) {
        line(key, value);
    }
    void percent(std::string_view key, float fraction, double, double) {
        line(key, static_cast<double>(fraction) * 100.0);
    }
    template <typename T, std::size_t N>
    void named(std::string_view key, T value, const std::array<Named<T>, N>& names) {
        line(key, nameOf(value, names));
    }
    // Device names come from outside; a line break in one must not add lines to the file.
    void text(std::string_view key, std::string value) {
        line(key, base::withoutLineBreaks(std::move(value)));
    }
    void bindings(std::string_view name, const gfx::PadBindingSlots& slots) {
        section(name);
        for (std::size_t input = 0; input < gfx::kPadInputCount; ++input) {
            for (std::size_t slot = 0; slot < 2; ++slot) {
                out << gfx::kInputs[input].key << '.' << slot + 1 << " = "
                    << gfx::padBindingToString(slots[input][slot]) << '\n';
            }
        }
    }

private:
    template <typename T>
    void line(std::string_view key, const T& value) {
        out << key << " = " << value << '\n';
    }

    std::ostringstream out;
};

// Applies one "key = value" line of one section to the field it names, when
// the value is valid there.
class LineReader {
public:
    LineReader(std::string_view section, std::string_view key, std::string_view value)
        : wantedSection(section), wantedKey(key), wantedValue(value) {}

    void section(std::string_view name) { inSection = name == wantedSection; }
    void boolean(std::string_view key, bool& field) {
        if (matches(key)) {
            assign(field, parseBool(wantedValue));
        }
    }
    template <typename T>
    void number(std::string_view key, T& field, double low, double high) {
        if (matches(key)) {
            // Integer fields truncate toward zero.
            if (const auto number = parseNumber(wantedValue, low, high)) {
                field = static_cast<T>(*number);
            }
        }
    }
    void percent(std::string_view key, float& fraction, double low, double high) {
        if (matches(key)) {
            if (const auto number = parseNumber(wantedValue, low, high)) {
                fraction = static_cast<float>(*number / 100.0);
            }
        }
    }
    template <typename T, std::size_t N>
    void named(std::string_view key, T& field, const std::array<Named<T>, N>& names) {
        if (matches(key)) {
            assign(field, parseNamed(wantedValue, names));
        }
    }
    void text(std::string_view key, std::string& field) {
        if (matches(key)) {
            field = wantedValue;
        }
    }
    // Keys are "<input key>.1" or "<input key>.2"; "none" clears a slot.
    void bindings(std::string_view name, gfx::PadBindingSlots& slots) {
        section(name);
        const std::size_t size = wantedKey.size();
        if (!inSection || size < 2 || wantedKey[size - 2] != '.' ||
            (wantedKey[size - 1] != '1' && wantedKey[size - 1] != '2')) {
            return;
        }
        const std::string_view inputKey = wantedKey.substr(0, size - 2);
        const auto input = std::find_if(gfx::kInputs.begin(), gfx::kInputs.end(),
                                        [&](const gfx::PadInputInfo& info) { return inputKey == info.key; });
        if (input != gfx::kInputs.end()) {
            const std::size_t slot = wantedKey[size - 1] == '1' ? 0 : 1;
            assign(slots[static_cast<std::size_t>(input - gfx::kInputs.begin())][slot],
                   gfx::padBindingFromString(wantedValue));
        }
    }

private:
    bool matches(std::string_view key) const { return inSection && key == wantedKey; }

    template <typename T>
    static void assign(T& field, const std::optional<T>& parsed) {
        if (parsed) {
            field = *parsed;
        }
    }

    std::string_view wantedSection;
    std::string_view wantedKey;
    std::string_view wantedValue;
    bool inSection = false;
};

} // namespace

std::string serializeSettings(const Settings& settings) {
    FileWriter writer;
    visitFields(settings, writer);
    return writer.result();
}

void parseSettings(std::string_view text, Settings& settings) {
    std::string_view section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const FileLine line = readFileLine(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.kind == FileLine::Kind::Section) {
            section = line.name;
        } else if (line.kind == FileLine::Kind::Entry) {
            LineReader reader(section, line.name, line.value);
            visitFields(settings, reader);
        }
    }
}

bool loadSettings(const std::string& path, Settings& settings) {
    std::string ignored;
    return loadSettings(path, settings, ignored);
}

bool loadSettings(const std::string& path, Settings& settings, std::string& reason) {
    std::string text;
    const base::UserFileRead read = base::readUserFile(pathOf(path), text, reason);
    if (read == base::UserFileRead::Read) {
        parseSettings(text, settings);
    }
    // No file yet means the defaults; one that is there but unreadable is a failure.
    return read != base::UserFileRead::Failed;
}

bool saveSettings(const std::string& path, const Settings& settings) {
    std::string ignored;
    return base::replaceUserFile(pathOf(path), serializeSettings(settings), ignored);
}

base::UserFileSave savePictureSettings(const std::string& path, Settings& settings, std::string& reason,
                                       const std::function<void()>& beforeRename) {
    std::string saved;
    const base::UserFileSave outcome = base::rewriteUserFile(
        pathOf(path),
        [&](const std::optional<std::string>& current) {
            if (current) {
                saved = editPictureSettings(*current, settings);
            } else {
                Settings fresh;
                fresh.scale = settings.scale;
                fresh.fullscreen = settings.fullscreen;
                fresh.aspect = settings.aspect;
                saved = serializeSettings(fresh);
            }
            return saved;
        },
        reason, beforeRename);
    if (outcome == base::UserFileSave::Saved) {
        settings = Settings{};
        parseSettings(saved, settings);
    }
    return outcome;
}

std::string defaultSettingsPath() {
    // SDL's copy of the environment is UTF-8 everywhere and sees changes made
    // through SDL; on Windows the C runtime's copy is in the ANSI code page and does not.
    if (const char* overridden = SDL_getenv("VLM_SETTINGS_FILE"); overridden && *overridden) {
        return overridden;
    }
    if (char* folder = SDL_GetPrefPath("Velmora", "Velmora")) {
        std::string path = std::string(folder) + "settings.ini";
        SDL_free(folder);
        return path;
    }
    return kFallbackSettingsFile;
}

} // namespace vlm::ui
