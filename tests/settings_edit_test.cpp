// The launcher's save of the game's settings file: the game and its player own
// that file, so only the three picture lines may change, whatever else it holds
// and whenever the game writes it.

#include "support/test_support.h"
#include "ui/settings.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace vlm::ui {
namespace {

namespace fs = std::filesystem;

Settings picture(std::uint32_t scale, bool fullscreen, AspectMode aspect) {
    Settings s;
    s.scale = scale;
    s.fullscreen = fullscreen;
    s.aspect = aspect;
    return s;
}

// What the game reads from `text` once the launcher's three values are in it.
Settings readWithPicture(const std::string& text, const Settings& wanted) {
    Settings s;
    // The parse comes first, because the file's own scale, fullscreen and aspect would otherwise
    // replace the wanted ones.
    parseSettings(text, s);
    s.scale = wanted.scale;
    s.fullscreen = wanted.fullscreen;
    s.aspect = wanted.aspect;
    return s;
}

// `edited` holds the exact bytes expected, so spacing, tabs and line ends count too. In the last
// case `[display` lacks its closing bracket and opens no section, and `[Display]` is a different
// name. The missing aspect line therefore goes right after the scale line, the last key of the
// real section.
struct EditCase {
    const char* name;
    std::string file;
    std::string edited;
};

// The player's choices in every case: 3x, fullscreen, 16:9.
const EditCase kEditCases[] = {
    {"comments, unknown keys, sections and values stay",
     "; my own settings\n# keep this too\n[window]\nfullscreen = 0 \nwidth = 1280\n\n[display]\n; note\n"
     "scale = 1\naspect = auto\nfilter = crt\nshader = scanlines.glsl\npresent = fifo-relaxed\n\n"
     "[sound]\nvolume = 150\n\n[mods]\nlanguage = de\nscale = 1\n",
     "; my own settings\n# keep this too\n[window]\nfullscreen = 1 \nwidth = 1280\n\n[display]\n; note\n"
     "scale = 3\naspect = 16:9\nfilter = crt\nshader = scanlines.glsl\npresent = fifo-relaxed\n\n"
     "[sound]\nvolume = 150\n\n[mods]\nlanguage = de\nscale = 1\n"},
    {"line ends of CR LF stay, also on added lines",
     "[window]\r\nfullscreen=0\r\nwidth = 640\r\n[display]\r\nfilter = smooth\r\n",
     "[window]\r\nfullscreen=1\r\nwidth = 640\r\n[display]\r\nfilter = smooth\r\nscale = 3\r\naspect = "
     "16:9\r\n"},
    {"no line break at the end, and none added",
     "[window]\nfullscreen = 0\n[display]\nscale = 1\naspect = auto",
     "[window]\nfullscreen = 1\n[display]\nscale = 3\naspect = 16:9"},
    {"a key added after a last line without a break", "[window]\nfullscreen = 0\n[display]\nscale = 1",
     "[window]\nfullscreen = 1\n[display]\nscale = 3\naspect = 16:9"},
    {"every duplicate says the new value; a spelling that says it already stays",
     "[display]\nscale = 2\nscale = banana\n[window]\nfullscreen = yes\nfullscreen = 0\n[display]\n"
     "aspect = stretch\n",
     "[display]\nscale = 3\nscale = 3\n[window]\nfullscreen = yes\nfullscreen = 1\n[display]\n"
     "aspect = 16:9\n"},
    {"values that already say so are not rewritten",
     "[window]\nfullscreen = true\n[display]\nscale = 3.0\naspect\t=\t16:9\t\n",
     "[window]\nfullscreen = true\n[display]\nscale = 3.0\naspect\t=\t16:9\t\n"},
    {"missing sections go at the end", "; only this\n[sound]\nvolume = 40\n",
     "; only this\n[sound]\nvolume = 40\n\n[window]\nfullscreen = 1\n\n[display]\nscale = 3\naspect = "
     "16:9\n"},
    {"an empty file gets the three lines only", "",
     "[window]\nfullscreen = 1\n\n[display]\nscale = 3\naspect = 16:9\n"},
    {"headers and keys as loosely as the game reads them",
     "scale = 5\n  [ display ]  \n\tscale\t=\t1\t\n[display\nscale\n[Display]\nscale = "
     "1\n[window]\nfullscreen =\n",
     "scale = 5\n  [ display ]  \n\tscale\t=\t3\t\naspect = 16:9\n[display\nscale\n[Display]\nscale = "
     "1\n[window]\n"
     "fullscreen = 1\n"},
};

TEST(SettingsEdit, OnlyThePictureLinesChange) {
    const Settings wanted = picture(3, true, AspectMode::Ratio16x9);
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        // A line is rewritten only when its value reads as something other than the wanted one.
        // Among the duplicates `fullscreen = yes` stays and the `fullscreen = 0` after it becomes
        // `fullscreen = 1`, while `scale = 2` and `scale = banana` both become `scale = 3`.
        const std::string edited = editPictureSettings(c.file, wanted);
        EXPECT_EQ(edited, c.edited);
        // And the game reads the player's choices with everything else it read before.
        Settings read;
        parseSettings(edited, read);
        // The expected record is parsed from the text before the edit, so this also catches a line
        // added where the reader would not look for it. Values out of range stay as text: `volume
        // = 150` reads as 100 on both sides.
        EXPECT_TRUE(read == readWithPicture(c.file, wanted));
    }
}

TEST(SettingsEdit, TheSaveKeepsTheFileAndReturnsWhatItHolds) {
    test::TempDir dir;
    const fs::path file = dir / "settings.ini";
    const EditCase& kept = kEditCases[0];
    test::writeFile(file, kept.file);
    Settings settings = picture(3, true, AspectMode::Ratio16x9);
    std::string reason;
    ASSERT_EQ(savePictureSettings(file.string(), settings, reason), base::UserFileSave::Saved) << reason;
    EXPECT_EQ(test::readFile(file), kept.edited);
    // The save fills the rest of `settings` from the file, such as width 1280, which was still the
    // default when the call began. Both sides take the three picture values from `settings`, so
    // the text comparison above is what covers those.
    EXPECT_TRUE(settings == readWithPicture(kept.file, settings));

    // A missing file is written whole, as the game's menu writes it.
    fs::remove(file);
    ASSERT_EQ(savePictureSettings(file.string(), settings, reason), base::UserFileSave::Saved) << reason;
    // After the first save `settings` still carries the old file's width and filter. The expected
    // text has the defaults there, so they must not be carried over into a new file.
    EXPECT_EQ(test::readFile(file), serializeSettings(picture(3, true, AspectMode::Ratio16x9)));
}

// The game writes the file after the launcher read it and before its rename:
// the game's write is kept and the launcher's three lines are put into it.
TEST(SettingsEdit, AWriteByTheGameBeforeTheRenameIsMergedAgain) {
    const std::string before = "[sound]\nvolume = 80\n[display]\nscale = 1\n";
    const std::string game = "; the game's menu was here\n[sound]\nvolume = 10\n[display]\nscale = 1\n";
    // A rename puts another file under the name, while a write in place keeps the same file with
    // new bytes. The save has to notice either.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> write;
    } writers[] = {
        {"a new file renamed over it",
         [&](const fs::path& file) {
             test::writeFile(file.string() + ".new", game);
             fs::rename(file.string() + ".new", file);
         }},
        {"written in place",
         [&](const fs::path& file) {
             test::writeFile(file, game);
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        test::TempDir dir;
        const fs::path file = dir / "settings.ini";
        test::writeFile(file, before);
        int renames = 0;
        Settings settings = picture(2, false, AspectMode::Auto);
        std::string reason;
        ASSERT_EQ(savePictureSettings(file.string(), settings, reason,
                                      [&] {
                                          // The hook runs before each rename. Only its first call
                                          // writes, so the second attempt finds the file as it was
                                          // last read and can finish.
                                          if (renames++ == 0) {
                                              writer.write(file);
                                          }
                                      }),
                  base::UserFileSave::Saved)
            << reason;
        EXPECT_EQ(renames, 2);
        EXPECT_EQ(test::readFile(file),
                  "; the game's menu was here\n[sound]\nvolume = 10\n[display]\nscale = 2\n"
                  "aspect = auto\n\n[window]\nfullscreen = 0\n");
        // The volume is 80 in the first text and 10 in the game's, so 10 shows that the record was
        // read again together with the file.
        EXPECT_EQ(settings.volume, 10);
    }
}

TEST(SettingsEdit, AGameThatNeverStopsWritingKeepsItsFile) {
    test::TempDir dir;
    const fs::path file = dir / "settings.ini";
    test::writeFile(file, "[sound]\nvolume = 0\n");
    int writes = 0;
    Settings settings = picture(2, false, AspectMode::Auto);
    std::string reason;
    // The hook writes before every rename, so no attempt finds the file unchanged. The save must
    // give up by itself instead of looping or overwriting.
    EXPECT_EQ(savePictureSettings(
                  file.string(), settings, reason,
                  [&] { test::writeFile(file, "[sound]\nvolume = " + std::string(++writes, '9') + "\n"); }),
              base::UserFileSave::Unwritten);
    EXPECT_EQ(reason, "another program kept changing it while it was saved");
    // Each write has one more 9 than the one before: 9, 99, 999. The text and its length thus
    // differ every time, and finding `writes` nines shows that the file holds the game's last
    // write.
    EXPECT_EQ(test::readFile(file), "[sound]\nvolume = " + std::string(writes, '9') + "\n");
    EXPECT_EQ(settings.scale, 2u);
    // The one entry is the settings file itself, so nothing from the abandoned attempts stays
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace vlm::ui
