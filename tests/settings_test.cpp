/*
 * Checks how the settings record becomes text, is read back, is stored in a file and is located on
 * disk. Parsing changes a record in place and leaves alone the fields whose lines are absent or
 * not understood, so many tests read over the record from everyFieldChanged, where an untouched
 * field and a reset one look different. expectSame then compares whole records, which also exposes
 * a line that changed a second field. The last tests vary the environment variables and the
 * locale.
 */
#include "support/comma_locale.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"
#include "ui/settings.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace vlm::ui {
namespace {

namespace fs = std::filesystem;
using gfx::PadBinding;
using gfx::PadInput;

// Written out by hand from the documented defaults, not from the writer.
constexpr const char* kDefaultFile = R"(; Velmora settings, written by the in-game menu (F1).

[window]
fullscreen = 0
width = 0
height = 0

[display]
scale = 1
aspect = auto
filter = sharp
integer_scale = 0
remove_line_blend = 1
present = vsync

[sound]
volume = 100
muted = 0
mute_in_background = 0

[controls]
keyboard = 1
controller = any
controller_guid = 
controller_serial = 
controller_name = 
stick_dead_zone = 12.5
trigger_threshold = 25
invert_camera_x = 0
invert_camera_y = 0
back_start_menu = 1

[controller]
cross.1 = button:a
cross.2 = none
circle.1 = button:b
circle.2 = none
square.1 = button:x
square.2 = none
triangle.1 = button:y
triangle.2 = none
up.1 = button:dpup
up.2 = none
down.1 = button:dpdown
down.2 = none
left.1 = button:dpleft
left.2 = none
right.1 = button:dpright
right.2 = none
l1.1 = button:leftshoulder
l1.2 = none
r1.1 = button:rightshoulder
r1.2 = none
l2.1 = axis:+lefttrigger
l2.2 = none
r2.1 = axis:+righttrigger
r2.2 = none
l3.1 = button:leftstick
l3.2 = none
r3.1 = button:rightstick
r3.2 = none
start.1 = button:start
start.2 = none
select.1 = button:back
select.2 = none
lstick_up.1 = axis:-lefty
lstick_up.2 = none
lstick_down.1 = axis:+lefty
lstick_down.2 = none
lstick_left.1 = axis:-leftx
lstick_left.2 = none
lstick_right.1 = axis:+leftx
lstick_right.2 = none
rstick_up.1 = axis:-righty
rstick_up.2 = none
rstick_down.1 = axis:+righty
rstick_down.2 = none
rstick_left.1 = axis:-rightx
rstick_left.2 = none
rstick_right.1 = axis:+rightx
rstick_right.2 = none

[keyboard]
cross.1 = key:X
cross.2 = key:Space
circle.1 = key:C
circle.2 = key:Escape
square.1 = key:Z
square.2 = key:Keypad 0
triangle.1 = key:V
triangle.2 = key:Keypad 1
up.1 = key:Up
up.2 = none
down.1 = key:Down
down.2 = none
left.1 = key:Left
left.2 = none
right.1 = key:Right
right.2 = none
l1.1 = key:Q
l1.2 = none
r1.1 = key:E
r1.2 = none
l2.1 = key:Left Shift
l2.2 = none
r2.1 = key:Right Shift
r2.2 = none
l3.1 = key:R
l3.2 = none
r3.1 = key:F
r3.2 = none
start.1 = key:Return
start.2 = none
select.1 = key:Tab
select.2 = none
lstick_up.1 = key:W
lstick_up.2 = none
lstick_down.1 = key:S
lstick_down.2 = none
lstick_left.1 = key:A
lstick_left.2 = none
lstick_right.1 = key:D
lstick_right.2 = none
rstick_up.1 = key:I
rstick_up.2 = none
rstick_down.1 = key:K
rstick_down.2 = none
rstick_left.1 = key:J
rstick_left.2 = none
rstick_right.1 = key:L
rstick_right.2 = none

[interface]
ui_scale = 100
show_fps = 0
fps_corner = top-right
notifications = 1
pause_in_menu = 1
pause_in_background = 0
hide_idle_cursor = 1

[game]
fast_forward_speed = 2
)";

// Slot 0 is the file's `.1` line and slot 1 its `.2` line. The enumerator itself is the index,
// without a range check.
gfx::PadBinding& keyboardSlot(Settings& settings, PadInput input, std::size_t slot) {
    return settings.controls.keyboard_bindings[static_cast<std::size_t>(input)][slot];
}

gfx::PadBinding& controllerSlot(Settings& settings, PadInput input, std::size_t slot) {
    return settings.controls.controller_bindings[static_cast<std::size_t>(input)][slot];
}

// Every field away from its default, with text that looks like syntax.
Settings everyFieldChanged() {
    // A field added to Settings needs a line here with a value other than its default, or the
    // tests would not notice that it is lost or reset. The value must also lie within the reader's
    // range, since a clamped one would not come back equal.
    Settings s;
    s.fullscreen = true;
    s.width = 1280;
    s.height = 720;
    s.aspect = AspectMode::Ratio16x9;
    s.filter = ScaleFilter::Nearest;
    s.integer_scale = true;
    s.present = SDL_GPU_PRESENTMODE_MAILBOX;
    s.remove_line_blend = false;
    s.scale = 3;
    s.volume = 40;
    s.muted = true;
    s.mute_in_background = true;
    s.controls.keyboard = false;
    s.controls.controller = gfx::ControllerSelection::One;
    s.controls.controller_guid = "030000005e0400008e02000000007200";
    s.controls.controller_serial = "SN=42; [x]";
    s.controls.controller_name = "Pad # 2 = left";
    // The file holds percent, 30 for this one, so the fraction must survive the scaling both ways.
    s.controls.stick_dead_zone = 0.3f;
    s.controls.trigger_threshold = 0.6f;
    s.controls.invert_camera_x = true;
    s.controls.invert_camera_y = true;
    controllerSlot(s, PadInput::Cross, 0) = {};
    // Either table may hold any kind of binding: here a key in the controller's, further down a
    // button in the keyboard's.
    controllerSlot(s, PadInput::Cross, 1) = PadBinding::key(SDL_SCANCODE_KP_0);
    controllerSlot(s, PadInput::RStickLeft, 1) = PadBinding::axis(SDL_GAMEPAD_AXIS_RIGHTX, -1);
    keyboardSlot(s, PadInput::Cross, 0) = PadBinding::button(SDL_GAMEPAD_BUTTON_GUIDE);
    keyboardSlot(s, PadInput::Cross, 1) = {};
    // SDL names this key `;`, the sign that starts a comment at the beginning of a line.
    keyboardSlot(s, PadInput::Select, 1) = PadBinding::key(SDL_SCANCODE_SEMICOLON);
    s.back_start_menu = false;
    s.ui_scale = 175;
    s.show_fps = true;
    s.fps_corner = ScreenCorner::BottomLeft;
    s.notifications = false;
    s.pause_in_menu = false;
    s.pause_in_background = true;
    s.hide_idle_cursor = false;
    s.fast_forward_speed = 12.5f;
    return s;
}

void expectSame(const Settings& actual, const Settings& expected, const std::string& context) {
    // The text comparison prints both versions on a mismatch. The record comparison then covers
    // differences the writer would hide, such as an unknown enumerator that is written as the
    // first name of its table.
    EXPECT_EQ(serializeSettings(actual), serializeSettings(expected)) << context;
    EXPECT_TRUE(actual == expected) << context;
}

TEST(SettingsText, DefaultsWriteTheDocumentedFile) {
    // The comparison is byte for byte, including the space after `=` where the controller strings
    // are blank, so stripping trailing spaces from the literal breaks it.
    EXPECT_EQ(serializeSettings(Settings{}), kDefaultFile);
}

TEST(SettingsText, ReadingWhatWasWrittenGivesTheSameRecord) {
    // Each record is read over the other, so empty strings and cleared slots
    // must be read, not just left alone.
    const Settings changed = everyFieldChanged();
    // The first pair has to set each field, the second to bring each one back: `cross.2 = none`
    // under [controller] must clear the key that everyFieldChanged put there.
    const std::pair<Settings, Settings> cases[] = {{changed, Settings{}}, {Settings{}, changed}};
    for (const auto& [written, before] : cases) {
        Settings read = before;
        parseSettings(serializeSettings(written), read);
        expectSame(read, written, serializeSettings(written));
    }
}

TEST(SettingsText, ReadingRules) {
    struct Case {
        const char* text;
        void (*expect)(Settings&); // applied to the record before reading
    };
    // For lines that must be ignored: the record keeps its changed value, for example volume 40
    // after `volume = 50%`, not 50 and not the default 100.
    const auto unchanged = [](Settings&) {
    };
    const Case cases[] = {
        {"", unchanged},
        {"; comment\n# volume = 5\n[sound]\n;volume = 5\n", unchanged},
        {"[sound]\nvolume = 150",
         [](Settings& s) {
             // Numbers out of range are clamped rather than dropped: 150 becomes 100, and -3 in
             // the next case becomes 0.
             s.volume = 100;
         }},
        {"[sound]\nvolume = -3",
         [](Settings& s) {
             s.volume = 0;
         }},
        {"[sound]\nvolume = 50%", unchanged},
        {"[sound]\nvolume =", unchanged},
        {"[sound]\r\nvolume = 7\r\n",
         [](Settings& s) {
             s.volume = 7;
         }},
        {"[sound]\nvolume = +0x10",
         [](Settings& s) {
             s.volume = 16;
         }},
        {"[window]\nwidth = 1e9",
         [](Settings& s) {
             s.width = 16384;
         }},
        {"[window]\nheight = 1279.9",
         [](Settings& s) {
             // Fractions are cut off, not rounded.
             s.height = 1279;
         }},
        {"[display]\nscale = 0",
         [](Settings& s) {
             s.scale = 1;
         }},
        {"[interface]\nui_scale = 10",
         [](Settings& s) {
             s.ui_scale = 50;
         }},
        {"[game]\nfast_forward_speed = nan", unchanged},
        {"[game]\nfast_forward_speed = inf",
         [](Settings& s) {
             // Infinity lies above the limit and clamps to 16, whereas the nan in the case before
             // has no place in the range and is ignored.
             s.fast_forward_speed = 16;
         }},
        {"[game]\nfast_forward_speed = 0.25",
         [](Settings& s) {
             s.fast_forward_speed = 0.25f;
         }},
        {"[display]\nremove_line_blend = TRUE", unchanged},
        {"[display]\nremove_line_blend = yes",
         [](Settings& s) {
             // The field is false in everyFieldChanged, so true proves that the line was read.
             // `TRUE` in the case before leaves it false, because the words are case-sensitive.
             s.remove_line_blend = true;
         }},
        {"[Display]\nremove_line_blend = yes", unchanged},
        {"[ DISPLAY ]\nremove_line_blend = yes", unchanged},
        {"  [ display ]  \nremove_line_blend = yes",
         [](Settings& s) {
             s.remove_line_blend = true;
         }},
        {"[display\nremove_line_blend = yes", unchanged},
        {"[display]\n[\nremove_line_blend = yes",
         [](Settings& s) {
             // A lone `[` is no header and does not end the section, so the next line still
             // belongs to [display]. In the case before, `[display` opens no section, which leaves
             // the line after it without one.
             s.remove_line_blend = true;
         }},
        {"[sound]\nremove_line_blend = yes", unchanged},
        {"remove_line_blend = yes", unchanged},
        {"[display]\nRemove_line_blend = yes", unchanged},
        {"[display]\naspect = 4:3\npresent = immediate",
         [](Settings& s) {
             s.aspect = AspectMode::Ratio4x3;
             s.present = SDL_GPU_PRESENTMODE_IMMEDIATE;
         }},
        {"[display]\naspect = Auto", unchanged},
        {"[controls]\ncontroller = none",
         [](Settings& s) {
             s.controls.controller = gfx::ControllerSelection::None;
         }},
        {"[controls]\ncontroller_name = A=B",
         [](Settings& s) {
             s.controls.controller_name = "A=B";
         }},
        {"[controls]\ncontroller_serial = 12 ; not a comment",
         [](Settings& s) {
             // Comments take whole lines; a `;` after the value is part of it.
             s.controls.controller_serial = "12 ; not a comment";
         }},
        {"[controls]\ncontroller_guid =   ",
         [](Settings& s) {
             // A blank value empties a string, while a number such as `volume =` keeps what it
             // had.
             s.controls.controller_guid.clear();
         }},
        {"[controls]\nstick_dead_zone = 80",
         [](Settings& s) {
             // Percent again: 80 would be 0.8 and is clamped to the upper limit of 0.5. The 0 in
             // the next case is raised to 0.05.
             s.controls.stick_dead_zone = 0.5f;
         }},
        {"[controls]\ntrigger_threshold = 0",
         [](Settings& s) {
             s.controls.trigger_threshold = 0.05f;
         }},
        {"[keyboard]\nsquare.1 = key:Keypad 0",
         [](Settings& s) {
             keyboardSlot(s, PadInput::Square, 0) = PadBinding::key(SDL_SCANCODE_KP_0);
         }},
        {"[keyboard]\nsquare.1 =  key:Q ",
         [](Settings& s) {
             keyboardSlot(s, PadInput::Square, 0) = PadBinding::key(SDL_SCANCODE_Q);
         }},
        {"[keyboard]\nsquare.2 = none",
         [](Settings& s) {
             keyboardSlot(s, PadInput::Square, 1) = {};
         }},
        {"[controller]\nsquare.1 = key:Q",
         [](Settings& s) {
             // The section picks the table, not the kind of binding, so this key lands in the
             // controller's.
             controllerSlot(s, PadInput::Square, 0) = PadBinding::key(SDL_SCANCODE_Q);
         }},
        {"[keyboard]\nsquare.x.1 = none", unchanged},
        {"[keyboard]\nsquare.3 = none\nsquare = none\nSquare.1 = none", unchanged},
        {"[keyboard]\nsquare.1 = axis:+\nsquare.2 = key:", unchanged},
        {"[window]\nsquare.1 = none", unchanged},
    };
    for (const Case& c : cases) {
        Settings read = everyFieldChanged();
        parseSettings(c.text, read);
        Settings expected = everyFieldChanged();
        c.expect(expected);
        expectSame(read, expected, c.text);
    }
}

TEST(SettingsText, LineBreaksInIdentityStringsCannotAddLines) {
    Settings settings;
    // Written as it stands, this would add a `controller = none` line under [controls] and a
    // second [sound] section with volume 0.
    settings.controls.controller_name = "Pad\ncontroller = none\r\n[sound]\nvolume = 0";
    Settings read;
    parseSettings(serializeSettings(settings), read);
    EXPECT_EQ(read.controls.controller, gfx::ControllerSelection::Any);
    EXPECT_EQ(read.volume, 100);
    // The writer takes out CR and LF and keeps the rest on one line, so a name with line breaks
    // does not come back unchanged.
    EXPECT_EQ(read.controls.controller_name, "Padcontroller = none[sound]volume = 0");
}

TEST(SettingsText, NamedValuesOutsideTheirTablesWriteTheFirstName) {
    Settings s;
    s.aspect = static_cast<AspectMode>(9);
    s.filter = static_cast<ScaleFilter>(9);
    s.present = static_cast<SDL_GPUPresentMode>(3); // the largest value the enumeration can hold
    s.controls.controller = static_cast<gfx::ControllerSelection>(9);
    s.fps_corner = static_cast<ScreenCorner>(9);
    // Reading over changed values shows that the first names were really written; a skipped line
    // would leave Ratio16x9 or Nearest in place.
    Settings read = everyFieldChanged();
    parseSettings(serializeSettings(s), read);
    Settings expected;
    // The other first names, auto, sharp, vsync and any, are also the defaults. Only the corner's
    // default, top-right, is not the first in its table.
    expected.fps_corner = ScreenCorner::TopLeft;
    expectSame(read, expected, "first names");
}

TEST(SettingsFile, SaveCreatesMissingFoldersAndLoadReadsItBack) {
    test::TempDir dir;
    const fs::path file = dir / "not" / "yet" / "settings.ini";
    const Settings changed = everyFieldChanged();
    ASSERT_TRUE(saveSettings(file.string(), changed));
    EXPECT_EQ(test::readFile(file), serializeSettings(changed));
    EXPECT_FALSE(fs::exists(dir / "not" / "yet" / "settings.ini.tmp"));

    Settings read;
    EXPECT_TRUE(loadSettings(file.string(), read));
    expectSame(read, changed, "loaded");
}

TEST(SettingsFile, FailedSavesReportFalseAndKeepWhatWasThere) {
    test::TempDir dir;
    // The target is a folder: refused, and no temporary file stays beside it.
    test::writeFile(dir / "folder" / "settings.ini" / "keep", "x");
    // The file inside keeps the folder from being empty, so a rename cannot replace it.
    EXPECT_FALSE(saveSettings((dir / "folder" / "settings.ini").string(), Settings{}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "folder"), fs::directory_iterator()), 1);
    EXPECT_EQ(test::readFile(dir / "folder" / "settings.ini" / "keep"), "x");

    // The parent is a file, so not even the temporary file can be written.
    test::writeFile(dir / "plain", "x");
    EXPECT_FALSE(saveSettings((dir / "plain" / "settings.ini").string(), Settings{}));
    EXPECT_EQ(test::readFile(dir / "plain"), "x");
}

TEST(SettingsFile, LoadFailsOnlyForAnExistingFileThatCannotBeRead) {
    test::TempDir dir;
    fs::create_directories(dir / "folder.ini");
    // The bool is the expected result. A missing file, or a missing folder above it, counts as
    // loaded, as before the first save; a folder under the file's name exists but cannot be read.
    const std::pair<fs::path, bool> cases[] = {
        {dir / "missing.ini", true},
        {dir / "missing" / "settings.ini", true},
        {dir / "folder.ini", false},
    };
    for (const auto& [path, loaded] : cases) {
        // Starting from changed values shows that neither outcome resets the record to its
        // defaults.
        Settings read = everyFieldChanged();
        EXPECT_EQ(loadSettings(path.string(), read), loaded) << path;
        expectSame(read, everyFieldChanged(), path.string());
    }
}

// On Windows the C runtime's own copy of the environment would miss it.
TEST(SettingsPath, TheOverrideIsTakenAsUtf8OnEveryPlatform) {
    // Holds a two-byte and a three-byte UTF-8 sequence. They are written as escapes, so the
    // encoding of the source does not matter.
    const std::string custom = "C:/Usu\xc3\xa1rio/Velmora \xe6\xb8\xac/custom.ini";
    const test::ScopedVariable override("VLM_SETTINGS_FILE", custom);
    EXPECT_EQ(defaultSettingsPath(), custom);
}

TEST(SettingsPath, OverrideThenPreferenceFolderThenCurrentFolder) {
#if !defined(__linux__)
    GTEST_SKIP() << "the preference folder is taken from XDG_DATA_HOME only on Linux";
#endif
    test::TempDir dir;
    const std::string dataHome = dir.path().string();
    struct Case {
        const char* override; // nullptr: unset
        const char* dataHome;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/somewhere/custom.ini", dataHome.c_str(), "/home/x", "/somewhere/custom.ini"},
        {"", dataHome.c_str(), "/home/x", dataHome + "/Velmora/Velmora/settings.ini"},
        {nullptr, dataHome.c_str(), "/home/x", dataHome + "/Velmora/Velmora/settings.ini"},
        {nullptr, nullptr, nullptr, "velmora-settings.ini"},
    };
    for (const Case& c : cases) {
        // All three variables are set anew for each case. The last case needs HOME unset as well,
        // since the XDG rule falls back to a folder under it; without either there is no
        // preference folder and the result is a bare file name in the current folder.
        const test::ScopedVariable override("VLM_SETTINGS_FILE", c.override);
        const test::ScopedVariable data("XDG_DATA_HOME", c.dataHome);
        const test::ScopedVariable home("HOME", c.home);
        EXPECT_EQ(defaultSettingsPath(), c.expected);
    }
    // Asking for the path also creates the folder; nothing else in this test does.
    EXPECT_TRUE(fs::is_directory(dir / "Velmora" / "Velmora"));
}

// The file's numbers whatever the process's locale.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // gtest builds the fixture and its members before SetUp, so the locale has already been
        // tried here. Skipping in SetUp keeps the test body from running.
        if (!locale.active()) {
            GTEST_SKIP() << "no locale with a decimal comma is installed and localedef could not build one";
        }
    }

    test::CommaLocale locale;
};

TEST_F(CommaLocale, FileStillReadsAndWritesPoints) {
    Settings s;
    // Five digits, so a locale's digit grouping would show, for example as 16.384.
    s.width = 16384;
    s.fast_forward_speed = 12.5f;
    const std::string text = serializeSettings(s);
    EXPECT_NE(text.find("\nwidth = 16384\n"), std::string::npos);
    EXPECT_NE(text.find("\nfast_forward_speed = 12.5\n"), std::string::npos);
    EXPECT_NE(text.find("\nstick_dead_zone = 12.5\n"), std::string::npos);

    Settings read;
    // The points must count as decimal signs although the locale uses a comma; otherwise
    // fast_forward_speed would stay at its default of 2 or lose the .5.
    parseSettings(
        "[game]\nfast_forward_speed = 12.5\n[window]\nheight = 1279.9\n[controls]\nstick_dead_zone = 12,5",
        read);
    EXPECT_EQ(read.fast_forward_speed, 12.5f);
    EXPECT_EQ(read.height, 1279);
    EXPECT_EQ(read.controls.stick_dead_zone, Settings{}.controls.stick_dead_zone);
}

} // namespace
} // namespace vlm::ui
