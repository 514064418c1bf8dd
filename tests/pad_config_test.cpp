#include "gfx/pad_config.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace vlm::gfx {
namespace {

using Kind = PadBinding::Kind;

TEST(PadInputs, ButtonMasksCoverTheWordOnceAndSticksSetNone) {
    std::uint32_t seen = 0;
    std::set<std::string> keys;
    for (std::size_t index = 0; index < kPadInputCount; ++index) {
        const auto input = static_cast<PadInput>(index);
        const std::uint32_t mask = padButtonMask(input);
        if (input >= PadInput::LStickUp) {
            EXPECT_EQ(mask, 0u) << padInputKey(input);
        } else {
            EXPECT_EQ(mask & (mask - 1), 0u) << padInputKey(input) << " sets more than one bit";
            EXPECT_EQ(seen & mask, 0u) << padInputKey(input) << " repeats a bit";
        }
        seen |= mask;
        EXPECT_TRUE(keys.insert(padInputKey(input)).second) << padInputKey(input);
    }
    EXPECT_EQ(seen, 0xFFFFu);
    EXPECT_STREQ(padInputName(PadInput::Up), "D-pad up");
    EXPECT_STREQ(padInputKey(PadInput::RStickRight), "rstick_right");
}

TEST(PadInputs, ValuesPastTheTableGiveNothing) {
    for (const int value : {24, 255}) {
        const auto input = static_cast<PadInput>(value);
        EXPECT_EQ(padButtonMask(input), 0u) << value;
        EXPECT_STREQ(padInputName(input), "") << value;
        EXPECT_STREQ(padInputKey(input), "") << value;
    }
}

TEST(PadBindingValue, ConstructorsSetKindCodeAndDirection) {
    EXPECT_EQ(PadBinding{}, (PadBinding{Kind::None, 0, 1}));
    EXPECT_EQ(PadBinding::key(SDL_SCANCODE_KP_0), (PadBinding{Kind::Key, SDL_SCANCODE_KP_0, 1}));
    EXPECT_EQ(PadBinding::button(SDL_GAMEPAD_BUTTON_BACK),
              (PadBinding{Kind::Button, SDL_GAMEPAD_BUTTON_BACK, 1}));
    EXPECT_EQ(PadBinding::axis(SDL_GAMEPAD_AXIS_LEFTY, -7).direction, -1);
    EXPECT_EQ(PadBinding::axis(SDL_GAMEPAD_AXIS_LEFTY, 0).direction, 1);
    EXPECT_EQ(PadBinding::axis(SDL_GAMEPAD_AXIS_LEFTY, 3).direction, 1);
}

// Every valid text reads as its binding and writes back unchanged.
TEST(PadBindingText, ValidTextsReadAndWriteBack) {
    const std::pair<const char*, PadBinding> cases[] = {
        {"none", PadBinding{}},
        {"key:X", PadBinding::key(SDL_SCANCODE_X)},
        {"key:Keypad 0", PadBinding::key(SDL_SCANCODE_KP_0)},
        {"key:Left Shift", PadBinding::key(SDL_SCANCODE_LSHIFT)},
        {"key:=", PadBinding::key(SDL_SCANCODE_EQUALS)},
        {"button:dpup", PadBinding::button(SDL_GAMEPAD_BUTTON_DPAD_UP)},
        {"button:a", PadBinding::button(SDL_GAMEPAD_BUTTON_SOUTH)},
        {"axis:-lefty", PadBinding::axis(SDL_GAMEPAD_AXIS_LEFTY, -1)},
        {"axis:+righttrigger", PadBinding::axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1)},
    };
    for (const auto& [text, binding] : cases) {
        EXPECT_EQ(padBindingFromString(text), binding) << text;
        EXPECT_EQ(padBindingToString(binding), text);
    }
}

TEST(PadBindingText, MalformedTextsAreInvalid) {
    using namespace std::string_literals;
    const std::string cases[] = {
        "",           "None",         " none",     "none ",         "key",
        "key:",       "Key:X",        "key: X",    "key:NoSuchKey", "key:X\0Y"s,
        "button:",    "button:dpup ", "button:zz", "stick:a",       ":a",
        "axis:",      "axis:+",       "axis:-",    "axis:lefty",    "axis:*lefty",
        "axis:+nope", "Axis:+lefty",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(padBindingFromString(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(PadBindingText, BindingsSdlCannotNameAreWrittenNone) {
    const PadBinding cases[] = {
        PadBinding::key(SDL_SCANCODE_UNKNOWN),
        PadBinding{Kind::Key, 3, 1}, // a gap in SDL's scancode names
        PadBinding{Kind::Key, 600, 1},
        PadBinding{Kind::Button, SDL_GAMEPAD_BUTTON_COUNT, 1},
        PadBinding{Kind::Axis, SDL_GAMEPAD_AXIS_COUNT, -1},
        PadBinding{static_cast<Kind>(9), 4, 1},
    };
    for (const PadBinding& binding : cases) {
        EXPECT_EQ(padBindingToString(binding), "none")
            << static_cast<int>(binding.kind) << ':' << binding.code;
    }
}

// The shipped bindings themselves are checked through the default settings file.
TEST(PadConfigDefaults, DefaultsDifferFromAConstructedConfigOnlyInBindings) {
    const PadConfig empty;
    for (std::size_t input = 0; input < kPadInputCount; ++input) {
        for (std::size_t slot = 0; slot < 2; ++slot) {
            EXPECT_EQ(empty.controller_bindings[input][slot], PadBinding{});
            EXPECT_EQ(empty.keyboard_bindings[input][slot], PadBinding{});
        }
    }
    const PadConfig shipped = PadConfig::defaults();
    PadConfig withoutBindings = shipped;
    withoutBindings.controller_bindings = {};
    withoutBindings.keyboard_bindings = {};
    EXPECT_EQ(withoutBindings, empty);
}

} // namespace
} // namespace vlm::gfx
